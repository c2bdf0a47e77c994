#include "console/platform/windows/x86_64/frame_chain.hpp"

#include "console/own_frame.hpp"
#include "console/platform/windows/windows_api.hpp"

namespace console::platform {

namespace {

FRAME chain[CHAIN_RECORDS];

// The start-up routine's code, told by mark_startup_frame.
std::uintptr_t startup_begin = 0;
std::uintptr_t startup_end = 0;

// A return address belongs to the instruction before it: a call that is a
// routine's last instruction returns to the first byte after the routine.
bool returns_into_startup(std::uintptr_t return_address) {
    return return_address - 1 >= startup_begin && return_address - 1 < startup_end;
}

}  // namespace

[[OWN_FRAME]] void mark_startup_frame() {
    const auto pc = reinterpret_cast<DWORD64>(__builtin_return_address(0));
    DWORD64 image_base = 0;
    if (const RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(pc, &image_base, nullptr)) {
        startup_begin = image_base + function->BeginAddress;
        startup_end = image_base + function->EndAddress;
    }
}

// The chains end themselves at the start-up routine's call.
bool is_startup_frame(const FRAME*) { return false; }

FRAME* build_chain(NEXTRETURNADDRESS next, void* source) {
    int count = 0;
    std::uintptr_t return_address = 0;
    while (count < CHAIN_RECORDS && next(source, return_address)) {
        chain[count] = FRAME{nullptr, reinterpret_cast<void*>(return_address)};
        if (count > 0) chain[count - 1].caller = &chain[count];
        ++count;
        if (returns_into_startup(return_address)) break;
    }
    return count > 0 ? chain : nullptr;
}

}  // namespace console::platform
