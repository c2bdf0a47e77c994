// The line table of a unit: which source line and file the code at an
// address was compiled from.
#pragma once

#include "console/platform/dwarf/units.hpp"

namespace console::platform::dwarf {

struct SOURCELINE {
    const char* directory = nullptr;  // null when the file's name stands alone
    const char* file = nullptr;
    int line = 0;
};

// The row of the unit's line table that covers the address: the last one at
// the highest address not above it. False when the table cannot be read or
// no row lies at or below the address.
bool line_at(const UNIT& unit, std::uint64_t address, SOURCELINE& found);

}  // namespace console::platform::dwarf
