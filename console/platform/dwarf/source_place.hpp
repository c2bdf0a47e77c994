// Routine, source file and line of a code address, from debug information
// already in memory.
#pragma once

#include "console/platform/dwarf/lookup.hpp"

namespace console::platform::dwarf {

struct PLACE {
    const char* routine = nullptr;
    const char* directory = nullptr;  // to be put before file; null when none
    const char* file = nullptr;
    int line = 0;
};

// The place of the code at address (as the debug information numbers it);
// all null and line 0 when no unit holds the address. The lookup must have
// been given its sections (LOOKUP::use).
PLACE place_at(LOOKUP& lookup, std::uint64_t address);

}  // namespace console::platform::dwarf
