// The faulting routine's frame record, from the fault's own register record:
// 32-bit Windows code keeps no unwind tables, and every routine of the
// program keeps its frame pointer, so the record that ebp points at is the
// faulting routine's own, and its callers follow the chain (frames.cpp).
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

bool fault_frame(const FAULT& fault, FRAME& frame) {
    const CONTEXT& context = *static_cast<const CONTEXT*>(fault.context);
    // The instruction itself could not be fetched: a call through a broken
    // pointer. The "routine" there has run nothing: its caller's frame is
    // still in ebp, and the call left the return address on top of the stack.
    if (fault.in_fetch) {
        void* return_address = nullptr;
        if (!read_memory(context.Esp, &return_address, sizeof return_address)) return false;
        frame.caller = reinterpret_cast<FRAME*>(context.Ebp);
        frame.return_address = return_address;
        return true;
    }
    return read_memory(context.Ebp, &frame, sizeof frame);
}

}  // namespace console::platform
