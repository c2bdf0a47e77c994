// The code addresses an entry covers: a low and a high address, or a list of
// ranges.
#pragma once

#include "console/platform/dwarf/units.hpp"

namespace console::platform::dwarf {

struct CODERANGE {
    ATTRIBUTE low, high, ranges;
    // Takes the attribute when it is one of the three; false otherwise.
    bool take(const ATTRIBUTE& attribute);
    bool any() const { return low.kind != VALUEKIND::NONE || ranges.kind != VALUEKIND::NONE; }
};

// Gives each stretch [start, end) of the range to take, in the order the
// debug information lists them. False when the range cannot be read to its
// end; the stretches given before that stand.
using TAKESTRETCH = void (*)(void* context, std::uint64_t start, std::uint64_t end);
bool each_stretch(const UNIT& unit, const CODERANGE& range, TAKESTRETCH take, void* context);

// Whether the code at address lies in the range; start is then where the
// part that holds it begins (the latest such start, where parts overlap).
// Code the linker left out keeps ranges that begin at 0, over the code that
// is there: the latest start tells the real one.
bool range_holds(const UNIT& unit, const CODERANGE& range, std::uint64_t address, std::uint64_t& start);

}  // namespace console::platform::dwarf
