// The faulting thread's registers in a Linux signal context on x86-64.
// Every 64-bit thread runs on the one flat stack segment.
#include <ucontext.h>

#include "console/platform/internal.hpp"
#include "console/platform/linux/thread_registers.hpp"

namespace console::platform {

namespace {

// Below the stack pointer lies the faulting routine's red zone.
constexpr std::uintptr_t RED_ZONE = 128;

// The direction flag: the faulting routine may have set it, and every
// routine the stop calls counts on it being clear.
constexpr greg_t DIRECTION_FLAG = 0x400;

}  // namespace

const int FRAME_POINTER_REGISTER = 6;  // rbp

THREADREGISTERS thread_registers(const void* context) {
    const greg_t* regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    return {static_cast<std::uintptr_t>(regs[REG_RIP]), static_cast<std::uintptr_t>(regs[REG_RSP]),
            static_cast<std::uintptr_t>(regs[REG_RBP])};
}

// A call pushes its return address: on top of the stack.
bool return_address_at_entry(const void* context, std::uintptr_t& address) {
    return read_memory(thread_registers(context).sp, &address, sizeof address);
}

void call_from_fault(void* context, void (*entry)(), std::uintptr_t stack_top) {
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const auto ip = static_cast<std::uintptr_t>(regs[REG_RIP]);
    // The faulting instruction's address is the return address on top of an
    // aligned stack.
    std::uintptr_t sp = stack_top != 0 ? stack_top : static_cast<std::uintptr_t>(regs[REG_RSP]) - RED_ZONE;
    sp = (sp & ~std::uintptr_t{15}) - sizeof(void*);
    *reinterpret_cast<std::uintptr_t*>(sp) = ip;
    regs[REG_RIP] = reinterpret_cast<greg_t>(entry);
    regs[REG_RSP] = static_cast<greg_t>(sp);
    regs[REG_EFL] &= ~greg_t{DIRECTION_FLAG};
}

int trap_number(const void* context) {
    const greg_t number = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_TRAPNO];
    return number >= 0 && number < 32 ? static_cast<int>(number) : NO_TRAP_NUMBER;
}

void resume_at(void* context, std::uintptr_t ip) {
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(ip);
}

void save_stack_segment() {}
bool on_saved_stack_segment(const void*) { return true; }

}  // namespace console::platform
