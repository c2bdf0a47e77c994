// The record of the routine that calls frame_of_caller, from the return
// addresses that RtlCaptureStackBackTrace finds on the stack.
#include "console/platform/windows/windows_api.hpp"

#include "console/own_frame.hpp"
#include "console/platform.hpp"
#include "console/platform/windows/x86_64/frame_chain.hpp"

namespace console::platform {

namespace {

// Enough for this routine's own frames on top of the longest chain.
constexpr ULONG CAPTURED = CHAIN_RECORDS + 8;
void* captured[CAPTURED];

struct CAPTURE {
    int next;
    int count;
};

bool next_captured(void* source, std::uintptr_t& return_address) {
    auto* capture = static_cast<CAPTURE*>(source);
    if (capture->next >= capture->count) return false;
    return_address = reinterpret_cast<std::uintptr_t>(captured[capture->next++]);
    return true;
}

}  // namespace

[[OWN_FRAME]] FRAME* frame_of_caller() {
    CAPTURE capture{0, RtlCaptureStackBackTrace(0, CAPTURED, captured, nullptr)};
    // The capture starts inside this routine; the chain starts behind its own
    // return address, with the return address of the routine that called it.
    void* const own = __builtin_return_address(0);
    while (capture.next < capture.count && captured[capture.next] != own) ++capture.next;
    ++capture.next;
    return build_chain(next_captured, &capture);
}

}  // namespace console::platform
