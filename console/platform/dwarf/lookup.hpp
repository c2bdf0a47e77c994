// What the line lookup reads with, held by its caller and passed down: the
// sections, the abbreviations last read, the index of the units' code, and
// the steps a lookup may still take. Nothing of it is global, so that one
// file's state never leaks into the lookup of another.
#pragma once

#include <cstdint>

#include "console/platform/dwarf/debug_sections.hpp"

namespace console::platform::dwarf {

// Where each abbreviation of the last table looked at starts, by its code:
// entries are read in the thousands, tables are short.
struct ABBREVIATIONS {
    static constexpr std::uint64_t codes = 1024;
    const std::uint8_t* table = nullptr;
    std::uint32_t start[codes] = {};  // offset + 1; 0 for none
    std::uint64_t highest = 0;        // no code above it is set
};

// One stretch of code and the unit it belongs to.
struct UNITRANGE {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t unit = 0;  // offset of the unit's header in .debug_info
};

// The stretches of every unit's code, made at the first lookup from
// .debug_aranges or, where a file has none, from the units' own entries.
struct UNITINDEX {
    static constexpr std::size_t room = 2048;
    enum class STATE : std::uint8_t {
        UNMADE,
        ARANGES,     // from .debug_aranges, which may leave units out
        UNITS,       // from every unit: what it lacks, no unit holds
        UNUSABLE     // damaged, or more stretches than room: units are read one by one
    };
    STATE state = STATE::UNMADE;
    std::size_t count = 0;
    UNITRANGE ranges[room];
};

struct LOOKUP {
    // A damaged file can make the lookup read the same bytes over and over
    // (many routines sharing one long range list, abbreviation codes past
    // the table's index): each lookup may take so many steps, then gives no
    // answer. A sound file's lookup takes a few thousand.
    static constexpr std::uint32_t step_limit = 1u << 22;

    DEBUGSECTIONS sections;
    ABBREVIATIONS abbreviations;
    UNITINDEX units;
    std::uint32_t steps_left = step_limit;

    // Starts over with these sections: nothing read of others is kept.
    void use(const DEBUGSECTIONS& with) {
        sections = with;
        abbreviations.table = nullptr;
        for (std::uint32_t& start : abbreviations.start) start = 0;
        abbreviations.highest = 0;
        units.state = UNITINDEX::STATE::UNMADE;
        units.count = 0;
        steps_left = step_limit;
    }
    void start() { steps_left = step_limit; }
    // False once the lookup has used up its steps.
    bool take_step() {
        if (steps_left == 0) return false;
        --steps_left;
        return true;
    }
};

}  // namespace console::platform::dwarf
