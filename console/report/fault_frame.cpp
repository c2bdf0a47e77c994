#include "console/report/fault_frame.hpp"

#include <unwind.h>

namespace console {

namespace {

constexpr int FRAME_POINTER_REGISTER = 6;  // rbp in the unwind tables' numbering

struct SEARCH {
    std::uintptr_t fault_ip;
    bool past_fault;
    bool found;
    FRAME* frame;
};

// Called for each frame outwards from the filter: past the signal frame comes
// the faulting routine, then its caller.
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

bool find_fault_frame(std::uintptr_t ip, FRAME& frame) {
    SEARCH search{ip, false, false, &frame};
    _Unwind_Backtrace(on_frame, &search);
    return search.found && frame.return_address != nullptr;
}

}  // namespace console
