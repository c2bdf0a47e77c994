// The debug sections of a PE file in memory (a Windows program, 32- or
// 64-bit). No system header: the file is read byte by byte, on any system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform/dwarf/debug_sections.hpp"

namespace console::platform::dwarf {

// False when the file is no PE image, is damaged anywhere the reader looks,
// or holds no .debug_info and .debug_abbrev.
bool pe_debug_sections(const std::uint8_t* file, std::size_t size, DEBUGSECTIONS& sections);

}  // namespace console::platform::dwarf
