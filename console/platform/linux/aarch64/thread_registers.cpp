// The faulting thread's registers in a Linux signal context on AArch64,
// which has no segments.
#include <ucontext.h>

#include "console/platform/internal.hpp"
#include "console/platform/linux/thread_registers.hpp"

namespace console::platform {

namespace {

constexpr int LINK_REGISTER = 30;  // x30

}  // namespace

const int FRAME_POINTER_REGISTER = 29;  // x29

THREADREGISTERS thread_registers(const void* context) {
    const mcontext_t& regs = static_cast<const ucontext_t*>(context)->uc_mcontext;
    return {static_cast<std::uintptr_t>(regs.pc), static_cast<std::uintptr_t>(regs.sp),
            static_cast<std::uintptr_t>(regs.regs[FRAME_POINTER_REGISTER])};
}

// A call leaves its return address in the link register.
bool return_address_at_entry(const void* context, std::uintptr_t& address) {
    const mcontext_t& regs = static_cast<const ucontext_t*>(context)->uc_mcontext;
    address = static_cast<std::uintptr_t>(regs.regs[LINK_REGISTER]);
    return true;
}

void call_from_fault(void* context, void (*entry)(), std::uintptr_t stack_top) {
    mcontext_t& regs = static_cast<ucontext_t*>(context)->uc_mcontext;
    // A call leaves its return address in the link register, which the
    // entry's prologue stores in its frame record beside x29, the faulting
    // routine's frame pointer. The procedure call standard keeps no red zone
    // below the stack pointer; the stack stays 16-byte aligned.
    const std::uintptr_t sp = stack_top != 0 ? stack_top : static_cast<std::uintptr_t>(regs.sp);
    regs.regs[LINK_REGISTER] = regs.pc;
    regs.sp = sp & ~std::uintptr_t{15};
    regs.pc = reinterpret_cast<std::uintptr_t>(entry);
}

int trap_number(const void*) { return NO_TRAP_NUMBER; }

void resume_at(void* context, std::uintptr_t ip) { static_cast<ucontext_t*>(context)->uc_mcontext.pc = ip; }

void save_stack_segment() {}
bool on_saved_stack_segment(const void*) { return true; }

}  // namespace console::platform
