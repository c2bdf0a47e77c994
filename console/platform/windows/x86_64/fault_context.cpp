// The faulting thread's register record on Windows x64, and the way to the
// error-stop entry (error_stop_entry.S).
#include "console/platform/windows/fault_context.hpp"

// error_stop_entry.S: the routine a faulting thread goes on at, and the
// runtime entry that it calls.
extern "C" char error_stop_entry[];
extern "C" void (*error_stop_target)();

namespace console::platform {

std::uintptr_t ip_of(const CONTEXT& context) { return static_cast<std::uintptr_t>(context.Rip); }
WORD stack_segment_of(const CONTEXT& context) { return context.SegSs; }

void resume_at(CONTEXT& context, std::uintptr_t ip) { context.Rip = ip; }

// The entry takes the faulting instruction's address in rax and the stack top
// in r11.
void send_to_error_stop(CONTEXT& context, std::uintptr_t stack_top) {
    context.Rax = context.Rip;
    context.R11 = stack_top;
    context.Rip = reinterpret_cast<DWORD64>(error_stop_entry);
}

void set_error_stop_target(void (*target)()) { error_stop_target = target; }

}  // namespace console::platform
