// The file that holds a program's debug information apart from it, found
// where gdb and binutils look: by the build id below the debug-file
// directory, then by the .gnu_debuglink name beside the program, in .debug/
// beside it, and below the debug-file directory in the program's folder.
#pragma once

#include "console/platform/dwarf/debug_sections.hpp"
#include "console/platform/linux/debug_links.hpp"
#include "console/platform/linux/mapped_file.hpp"

namespace console::platform {

struct DEBUGFILEHINTS {
    const char* debug_directory;    // "/usr/lib/debug", no '/' at its end
    const char* program_directory;  // the program's real folder, no '/' at its end ("" for /); null when unknown
    const BUILDID* id;              // null when the program has none
    const DEBUGLINK* link;          // null when the program has none
};

// Maps the candidates one at a time; the first whose build id (or, by the
// debuglink, whose CRC-32 over the whole file) matches and whose debug
// sections can be read stays mapped in file, its sections in sections. False
// when there is none; nothing stays mapped then. A path that does not fit
// the buffer is not tried.
bool separate_debug_sections(const DEBUGFILEHINTS& hints, MAPPEDFILE& file, dwarf::DEBUGSECTIONS& sections);

}  // namespace console::platform
