// What the platform folders give each other and the runtime never calls:
// each system's folder implements these for the folders it shares with the
// other systems (x86_64/, libbacktrace/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

// The path of the program's own file, which holds its debug information.
const char* own_path();

// Copies count bytes of this process's memory; false when they cannot be read.
bool read_memory(std::uintptr_t address, void* out, std::size_t count);

}  // namespace console::platform
