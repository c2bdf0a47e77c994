// A damaged file can make the lookup read the same bytes over and over (many
// routines sharing one long range list, abbreviation codes past the table's
// index): each lookup may take so many steps, then gives no answer. A sound
// file's lookup takes a few thousand.
#pragma once

#include <cstdint>

namespace console::platform::dwarf {

inline constexpr std::uint32_t lookup_steps = 1u << 22;
inline std::uint32_t steps_left = lookup_steps;

inline void start_lookup() { steps_left = lookup_steps; }

// False once the lookup has used up its steps.
inline bool take_step() {
    if (steps_left == 0) return false;
    --steps_left;
    return true;
}

}  // namespace console::platform::dwarf
