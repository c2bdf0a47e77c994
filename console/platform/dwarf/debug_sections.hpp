// The sections of the program's debug information that the line lookup reads,
// wherever the file format keeps them.
#pragma once

#include "console/platform/dwarf/section_reader.hpp"

namespace console::platform::dwarf {

struct DEBUGSECTIONS {
    SECTION info, abbrev, line, str, line_str, ranges, rnglists, str_offsets, addr, aranges;
};

// Each section by the name ELF and PE files give it.
struct NAMEDSECTION {
    const char* name;
    SECTION DEBUGSECTIONS::*section;
};

inline constexpr NAMEDSECTION debug_section_names[] = {
    {".debug_info", &DEBUGSECTIONS::info},
    {".debug_abbrev", &DEBUGSECTIONS::abbrev},
    {".debug_line", &DEBUGSECTIONS::line},
    {".debug_str", &DEBUGSECTIONS::str},
    {".debug_line_str", &DEBUGSECTIONS::line_str},
    {".debug_ranges", &DEBUGSECTIONS::ranges},
    {".debug_rnglists", &DEBUGSECTIONS::rnglists},
    {".debug_str_offsets", &DEBUGSECTIONS::str_offsets},
    {".debug_addr", &DEBUGSECTIONS::addr},
    {".debug_aranges", &DEBUGSECTIONS::aranges},
};

// The section of that name; null when the lookup reads no such section.
inline SECTION DEBUGSECTIONS::*debug_section_named(const char* name) {
    for (const NAMEDSECTION& named : debug_section_names) {
        const char* a = named.name;
        const char* b = name;
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (*a == *b) return named.section;
    }
    return nullptr;
}

}  // namespace console::platform::dwarf
