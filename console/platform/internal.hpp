// What the platform folders give each other and the runtime never calls:
// each system's folder implements the first for the folders it shares with
// the other systems (the processor's, libbacktrace/); each processor's folder
// (x86_64/, aarch64/) the second for the systems' fault handlers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

// The path of the program's own file, which holds its debug information.
const char* own_path();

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
