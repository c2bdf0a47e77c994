// What the platform folders give each other and the runtime never calls:
// each system's folder implements the first for the folders it shares with
// the other systems (the processor's, dwarf/); each processor's folder
// (x86_64/, aarch64/) the second for the systems' fault handlers.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace console::platform
