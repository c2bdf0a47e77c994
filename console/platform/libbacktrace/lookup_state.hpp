// What the debug-information reader's driver shares with the system's side.
#pragma once

#include <cstdint>

namespace console::platform {

// True while a lookup reads the debug information.
bool lookup_running();

// The address by which the reader knows the code at pc: each system's side
// says what the reader takes.
std::uintptr_t reader_address(std::uintptr_t pc);

}  // namespace console::platform
