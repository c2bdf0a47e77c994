// The faulting routine's frame record, from the fault's own register record:
// the unwind tables lead from there to each caller in turn.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/windows/x86_64/frame_chain.hpp"

namespace console::platform {

namespace {

// Kept off the stack: after a stack overflow there is little of it.
CONTEXT unwound;

// One routine outwards. A routine without unwind information pushed nothing:
// its return address is on top of the stack.
bool next_unwound(void* source, std::uintptr_t& return_address) {
    auto& context = *static_cast<CONTEXT*>(source);
    const DWORD64 sp = context.Rsp;
    DWORD64 image_base = 0;
    if (RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr)) {
        void* handler_data = nullptr;
        DWORD64 establisher_frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data,
                         &establisher_frame, nullptr);
    } else {
        if (!read_memory(context.Rsp, &context.Rip, sizeof context.Rip)) return false;
        context.Rsp += sizeof context.Rip;
    }
    // Each caller's frame lies above its callee's.
    if (context.Rip == 0 || context.Rsp <= sp) return false;
    return_address = context.Rip;
    return true;
}

}  // namespace

bool fault_frame(const FAULT& fault, FRAME& frame) {
    unwound = *static_cast<const CONTEXT*>(fault.context);
    const FRAME* const first = build_chain(next_unwound, &unwound);
    if (first == nullptr) return false;
    frame = *first;
    return true;
}

}  // namespace console::platform
