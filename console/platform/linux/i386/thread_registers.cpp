// The faulting thread's registers in a Linux signal context on 32-bit x86.
#include <ucontext.h>

#include "console/platform/internal.hpp"
#include "console/platform/linux/thread_registers.hpp"

namespace console::platform {

namespace {

std::uint16_t startup_stack_segment = 0;

// The direction flag: the faulting routine may have set it, and every
// routine the stop calls counts on it being clear.
constexpr greg_t DIRECTION_FLAG = 0x400;

}  // namespace

const int FRAME_POINTER_REGISTER = 5;  // ebp

THREADREGISTERS thread_registers(const void* context) {
    const greg_t* regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    return {static_cast<std::uintptr_t>(regs[REG_EIP]), static_cast<std::uintptr_t>(regs[REG_ESP]),
            static_cast<std::uintptr_t>(regs[REG_EBP])};
}

// A call pushes its return address: on top of the stack.
bool return_address_at_entry(const void* context, std::uintptr_t& address) {
    return read_memory(thread_registers(context).sp, &address, sizeof address);
}

void call_from_fault(void* context, void (*entry)(), std::uintptr_t stack_top) {
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    // The faulting instruction's address is the return address, pushed on a
    // stack aligned as a call leaves it. The 32-bit ABI keeps no red zone:
    // everything below the stack pointer is free.
    std::uintptr_t sp = stack_top != 0 ? stack_top : static_cast<std::uintptr_t>(regs[REG_ESP]);
    sp = (sp & ~std::uintptr_t{15}) - sizeof(void*);
    *reinterpret_cast<std::uintptr_t*>(sp) = static_cast<std::uintptr_t>(regs[REG_EIP]);
    regs[REG_EIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(entry));
    regs[REG_ESP] = static_cast<greg_t>(sp);
    regs[REG_EFL] &= ~greg_t{DIRECTION_FLAG};
}

int trap_number(const void* context) {
    const greg_t number = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_TRAPNO];
    return number >= 0 && number < 32 ? static_cast<int>(number) : NO_TRAP_NUMBER;
}

void resume_at(void* context, std::uintptr_t ip) {
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(ip);
}

void save_stack_segment() {
    std::uint16_t segment;
    asm volatile("movw %%ss, %0" : "=r"(segment));
    startup_stack_segment = segment;
}

// A thread that switched to a stack segment of its own is none the runtime
// can send on to its error stop.
bool on_saved_stack_segment(const void* context) {
    const greg_t* regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    return static_cast<std::uint16_t>(regs[REG_SS]) == startup_stack_segment;
}

}  // namespace console::platform
