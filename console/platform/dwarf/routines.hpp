// Which routine of a unit holds a code address.
#pragma once

#include "console/platform/dwarf/units.hpp"

namespace console::platform::dwarf {

// The name of the innermost routine of the unit whose code holds the
// address, an inlined one included, as the debug information records it;
// null when none does or it has no name.
const char* routine_at(const UNIT& unit, std::uint64_t address);

}  // namespace console::platform::dwarf
