// The sections of an ELF file in memory: the debug sections the line lookup
// reads, and any other by its index or name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform/dwarf/debug_sections.hpp"

namespace console::platform {

// The width of the file's addresses and offsets, which sets the layout of
// its headers; callers past elf_sections need not ask.
enum class ELFCLASS : std::uint8_t { ELF32, ELF64 };

// A little-endian ELF file's section-header table, of either class, checked
// to lie in the file, and its names table.
struct ELFSECTIONS {
    const std::uint8_t* file = nullptr;
    std::size_t size = 0;
    ELFCLASS elf_class = ELFCLASS::ELF64;
    std::uint64_t table = 0;  // the headers' offset in the file
    std::uint64_t count = 0;
    dwarf::SECTION names{};
};

struct ELFSECTION {
    const char* name = nullptr;  // null when the names table has none there
    std::uint32_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t alignment = 0;
    dwarf::SECTION bytes{};      // empty for SHT_NOBITS, or when they lie outside the file
};

// False when the file is no little-endian ELF file of either class, or its
// section headers or their names run past its end.
bool elf_sections(const std::uint8_t* file, std::size_t size, ELFSECTIONS& sections);

// The section at the index (below sections.count); false when its bytes do
// not lie in the file (a SHT_NOBITS section has none and always does).
bool elf_section(const ELFSECTIONS& sections, std::uint64_t index, ELFSECTION& section);

// The first section of that name whose bytes lie in the file; false when
// there is none, or it is SHT_NOBITS.
bool elf_section_named(const ELFSECTIONS& sections, const char* name, ELFSECTION& section);

// False when the file is no little-endian ELF file of either class or has
// no debug information it can read (none, or compressed).
bool elf_debug_sections(const std::uint8_t* file, std::size_t size, dwarf::DEBUGSECTIONS& sections);

}  // namespace console::platform
