// The faulting thread's register record on Windows for 32-bit x86, and the
// way to the error-stop entry (error_stop_entry.S).
#include "console/platform/windows/fault_context.hpp"

// error_stop_entry.S: the routine a faulting thread goes on at, and the
// runtime entry that it calls.
extern "C" char error_stop_entry[];
extern "C" void (*error_stop_target)();

namespace console::platform {

std::uintptr_t ip_of(const CONTEXT& context) { return context.Eip; }
WORD stack_segment_of(const CONTEXT& context) { return static_cast<WORD>(context.SegSs); }

void resume_at(CONTEXT& context, std::uintptr_t ip) { context.Eip = ip; }

// The entry takes the address the processor reported in eax and the stack top
// in ecx; the faulting routine has lost neither, since it never runs on.
void send_to_error_stop(CONTEXT& context, std::uintptr_t stack_top) {
    context.Eax = context.Eip;
    context.Ecx = stack_top;
    context.Eip = reinterpret_cast<DWORD>(error_stop_entry);
}

void set_error_stop_target(void (*target)()) { error_stop_target = target; }

}  // namespace console::platform
