// Frame records as code built with frame pointers lays them out on Linux
// (every processor) and on Windows for 32-bit x86: the frame pointer points
// at the caller's frame pointer, the return address lies right above it.
#include "console/own_frame.hpp"
#include "console/platform.hpp"

namespace console::platform {

namespace {

const FRAME* startup_frame = nullptr;

}  // namespace

[[OWN_FRAME]] FRAME* frame_of_caller() {
    return static_cast<FRAME*>(__builtin_frame_address(0))->caller;
}

[[OWN_FRAME]] void mark_startup_frame() {
    startup_frame = static_cast<FRAME*>(__builtin_frame_address(0))->caller;
}

bool is_startup_frame(const FRAME* frame) { return frame != nullptr && frame == startup_frame; }

}  // namespace console::platform
