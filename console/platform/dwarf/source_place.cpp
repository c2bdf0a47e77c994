#include "console/platform/dwarf/source_place.hpp"

#include "console/platform/dwarf/routines.hpp"
#include "console/platform/dwarf/source_lines.hpp"
#include "console/platform/dwarf/work_budget.hpp"

namespace console::platform::dwarf {

PLACE place_at(const DEBUGSECTIONS& sections, std::uint64_t address) {
    start_lookup();
    PLACE place;
    UNIT unit;
    if (!unit_at(sections, address, unit)) return place;
    place.routine = routine_at(unit, address);
    SOURCELINE line;
    if (line_at(unit, address, line)) {
        place.directory = line.directory;
        place.file = line.file;
        place.line = line.line;
    }
    return place;
}

}  // namespace console::platform::dwarf
