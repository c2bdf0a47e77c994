// What the platform folders give each other and the runtime never calls:
// each system's folder implements the first two for the folders it shares
// with the other systems (the processor's, dwarf/); each processor's folder
// (x86/ with x86_64/ or i386/, aarch64/) the rest, for the systems' fault
// handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/dwarf/debug_sections.hpp"

namespace console::platform {

// The debug sections of the program's own file, or of the file the system
// keeps them in apart from it: mapped at the first call and kept to the exit.
// False when none can be read; the reports then stay plain.
bool own_debug_sections(dwarf::DEBUGSECTIONS& sections);

// Copies count bytes of this process's memory; false when they cannot be read.
bool read_memory(std::uintptr_t address, void* out, std::size_t count);

// The address lies among the bytes of the instruction at ip: an access there
// faulted in fetching the instruction itself.
bool in_instruction(std::uintptr_t address, std::uintptr_t ip);

// The instruction at the address needs privilege; false when its bytes
// cannot be read. For a system that does not say which fault a privileged
// instruction made.
bool is_privileged(std::uintptr_t address);

// The processor's exception number for a fault, where the system tells it
// (Linux's REG_TRAPNO on x86); NO_TRAP_NUMBER where it does not (qemu-user
// leaves it out, AArch64 has none).
inline constexpr int NO_TRAP_NUMBER = -1;

// The kind of a fault that the system reports only as a protection fault
// (Linux: SIGSEGV with SI_KERNEL): a privileged instruction, and in 32-bit x86
// code a BOUND out of range and an INTO on overflow; an access violation
// otherwise. The trap number tells them apart where the system gives it; the
// bytes of the instruction at ip, and of the one before, where it does not.
FAULTKIND protection_fault_kind(std::uintptr_t ip, int trap_number);

// The instruction that made a fault of the kind, which the processor reported
// at ip: the one before ip for a trap, which reports the instruction behind
// it (INTO); ip itself for every fault.
std::uintptr_t faulting_instruction(FAULTKIND kind, std::uintptr_t ip);

// The length of probe_sse's instruction, which a thread that faulted on it
// goes on behind.
extern const std::uintptr_t SSE_PROBE_BYTES;

}  // namespace console::platform
