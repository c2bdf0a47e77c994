// What the Linux side needs of the faulting thread's registers, which each
// processor's folder keeps in a signal context of its own layout.
#pragma once

#include <cstdint>

namespace console::platform {

struct THREADREGISTERS {
    std::uintptr_t ip;  // the faulting instruction
    std::uintptr_t sp;  // the stack pointer
    std::uintptr_t fp;  // the frame pointer
};

THREADREGISTERS thread_registers(const void* context);

// The return address of a routine stopped at its first instruction, before it
// stored anything: where the call left it (on the stack, or in a register).
// False when it cannot be read.
bool return_address_at_entry(const void* context, std::uintptr_t& address);

// Sets the registers as though the instruction at the fault had called entry:
// on the thread's own stack below what the faulting routine may still use, or
// from stack_top when it is not 0.
void call_from_fault(void* context, void (*entry)(), std::uintptr_t stack_top);

// The frame pointer's number in the unwind tables' numbering.
extern const int FRAME_POINTER_REGISTER;

}  // namespace console::platform
