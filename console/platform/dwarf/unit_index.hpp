// Which compilation unit holds a code address: found through an index of
// the units' code, made once, at the first lookup.
#pragma once

#include "console/platform/dwarf/units.hpp"

namespace console::platform::dwarf {

// The unit whose code holds the address, its own entry read; of units whose
// code overlaps there, the one whose stretch begins last. Each unit's header
// and own entry are read at most once per lookup.
bool unit_at(LOOKUP& lookup, std::uint64_t address, UNIT& unit);

}  // namespace console::platform::dwarf
