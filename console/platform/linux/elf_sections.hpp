// The debug sections of an ELF file in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform/dwarf/debug_sections.hpp"

namespace console::platform {

// False when the file is no 64-bit little-endian ELF file or has no debug
// information it can read (none, or compressed).
bool elf_debug_sections(const std::uint8_t* file, std::size_t size, dwarf::DEBUGSECTIONS& sections);

}  // namespace console::platform
