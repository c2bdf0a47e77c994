// Which unit and which routine hold a code address.
#pragma once

#include "console/platform/dwarf/units.hpp"

namespace console::platform::dwarf {

// The compilation unit whose code holds the address, its own entry read.
bool unit_at(const DEBUGSECTIONS& sections, std::uint64_t address, UNIT& unit);

// The name of the innermost routine of the unit whose code holds the
// address, an inlined one included; null when none does or it has no name.
// A name the linker knows the routine by comes before the one of the source.
const char* routine_at(const UNIT& unit, std::uint64_t address);

}  // namespace console::platform::dwarf
