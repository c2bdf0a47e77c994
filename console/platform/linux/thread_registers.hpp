// What the Linux side needs of the faulting thread's registers, which the
// signal context of each processor lays out its own way. Implemented once for
// each processor Linux runs on, in linux/<processor>/thread_registers.cpp.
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
// from stack_top when it is not 0; on x86 with the direction flag clear, as
// every routine expects it at a call.
void call_from_fault(void* context, void (*entry)(), std::uintptr_t stack_top);

// Sets where the thread goes on.
void resume_at(void* context, std::uintptr_t ip);

// The processor's exception number in the context; NO_TRAP_NUMBER where it
// has none (AArch64, or an emulator that leaves it out).
int trap_number(const void* context);

// Records the stack segment the process started on (the fault filter was
// installed on it); whether the faulting thread's is that one. A processor
// without segments has one stack segment only.
void save_stack_segment();
bool on_saved_stack_segment(const void* context);

// The frame pointer's number in the unwind tables' numbering.
extern const int FRAME_POINTER_REGISTER;

}  // namespace console::platform
