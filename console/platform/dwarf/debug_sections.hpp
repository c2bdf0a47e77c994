// The sections of the program's debug information that the line lookup reads,
// wherever the file format keeps them.
#pragma once

#include "console/platform/dwarf/section_reader.hpp"

namespace console::platform::dwarf {

struct DEBUGSECTIONS {
    SECTION info, abbrev, line, str, line_str, ranges, rnglists, str_offsets, addr;
};

}  // namespace console::platform::dwarf
