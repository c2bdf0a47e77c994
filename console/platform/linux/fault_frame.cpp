// The faulting routine's frame record, from the unwind tables. The frame
// pointer register alone cannot tell: a routine may have no frame of its own
// at the faulting instruction (a leaf, or an epilogue already run).
#include <unwind.h>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/linux/thread_registers.hpp"

namespace console::platform {

namespace {

struct SEARCH {
    std::uintptr_t fault_ip;
    bool past_fault;
    bool found;
    FRAME* frame;
};

// Called for each frame outwards from the fault handler: past the signal
// frame comes the faulting routine, then its caller.
_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* data) {
    auto* search = static_cast<SEARCH*>(data);
    int before_instruction = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (!search->past_fault) {
        search->past_fault = ip == search->fault_ip;
        return _URC_NO_REASON;
    }
    search->frame->return_address = reinterpret_cast<void*>(ip);
    search->frame->caller = reinterpret_cast<FRAME*>(_Unwind_GetGR(context, FRAME_POINTER_REGISTER));
    search->found = true;
    return _URC_END_OF_STACK;
}

}  // namespace

bool fault_frame(const FAULT& fault, FRAME& frame) {
    const THREADREGISTERS registers = thread_registers(fault.context);
    // The instruction itself could not be fetched: a call through a broken
    // pointer. Finding no unwind information there, the unwinder would read
    // the bytes at and behind it, to see whether they are the system's return
    // from a signal, and fault again inside the fault handler. The "routine"
    // there has run nothing: its caller's frame is still in the frame pointer
    // register, and the call left the return address.
    if (fault.in_fetch) {
        std::uintptr_t return_address = 0;
        if (!return_address_at_entry(fault.context, return_address)) return false;
        frame.caller = reinterpret_cast<FRAME*>(registers.fp);
        frame.return_address = reinterpret_cast<void*>(return_address);
        return true;
    }
    // The unwinder sees the address the processor reported, which a trap
    // leaves behind the faulting instruction.
    SEARCH search{registers.ip, false, false, &frame};
    _Unwind_Backtrace(on_frame, &search);
    if (search.found && frame.return_address != nullptr) return true;
    // Without unwind information, the record that the frame pointer register
    // names at the fault.
    return read_memory(registers.fp, &frame, sizeof frame);
}

}  // namespace console::platform
