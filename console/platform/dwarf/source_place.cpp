#include "console/platform/dwarf/source_place.hpp"

#include "console/platform/dwarf/routines.hpp"
#include "console/platform/dwarf/source_lines.hpp"
#include "console/platform/dwarf/unit_index.hpp"

namespace console::platform::dwarf {

PLACE place_at(LOOKUP& lookup, std::uint64_t address) {
    lookup.start();
    PLACE place;
    UNIT unit;
    if (!unit_at(lookup, address, unit)) return place;
    place.routine = routine_at(unit, address);
    SOURCELINE line;
    if (line_at(unit, address, line)) {
        place.directory = line.directory;
        place.file = line.file;
        place.line = line.line;
    } else if (unit.name != nullptr) {
        // Code of the unit that no row of its line table holds (the bytes
        // before a cold part's first row): the unit's own source, no line.
        place.directory = unit.name[0] != '/' ? unit.directory : nullptr;
        place.file = unit.name;
    }
    return place;
}

}  // namespace console::platform::dwarf
