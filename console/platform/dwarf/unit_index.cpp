#include "console/platform/dwarf/unit_index.hpp"

#include "console/platform/dwarf/code_ranges.hpp"

namespace console::platform::dwarf {

namespace {

using STATE = UNITINDEX::STATE;

// False when the index has no room left.
bool add(UNITINDEX& index, std::uint64_t start, std::uint64_t end, std::uint64_t unit) {
    if (start >= end) return true;  // no code
    if (index.count == UNITINDEX::room) return false;
    index.ranges[index.count++] = UNITRANGE{start, end, unit};
    return true;
}

// The sets of .debug_aranges, each the stretches of one unit. False when the
// section is damaged or the index full.
bool index_aranges(LOOKUP& lookup) {
    const SECTION aranges = lookup.sections.aranges;
    std::size_t at = 0;
    while (at < aranges.size) {
        bool dwarf64 = false;
        SECTIONREADER set(aranges, at);
        const std::size_t end = set.unit_end(dwarf64);
        const std::uint16_t version = set.u16();
        const std::uint64_t unit = set.offset_field(dwarf64);
        const std::uint8_t address_size = set.u8();
        const std::uint8_t segment_size = set.u8();
        if (set.bad() || version != 2 || address_size < 1 || address_size > 8 || segment_size != 0) return false;
        // The stretches begin at a multiple of their own size from the set's start.
        const std::size_t tuple = 2u * address_size;
        set.skip((tuple - (set.offset() - at) % tuple) % tuple);
        SECTIONREADER stretches(aranges, set.offset(), end);
        for (;;) {
            if (!lookup.take_step()) return false;
            const std::uint64_t start = stretches.fixed(address_size);
            const std::uint64_t length = stretches.fixed(address_size);
            if (stretches.bad()) return false;
            if (start == 0 && length == 0) break;
            const std::uint64_t stop = length <= ~std::uint64_t{0} - start ? start + length : ~std::uint64_t{0};
            if (!add(lookup.units, start, stop, unit)) return false;
        }
        at = end;
    }
    return true;
}

struct UNITSTRETCHES {
    UNITINDEX* index;
    std::uint64_t unit;
    bool full;
};

void add_stretch(void* context, std::uint64_t start, std::uint64_t end) {
    auto& stretches = *static_cast<UNITSTRETCHES*>(context);
    if (!add(*stretches.index, start, end, stretches.unit)) stretches.full = true;
}

// The stretches every unit's own entry gives. False when the index is full
// or the units cannot be gone through.
bool index_units(LOOKUP& lookup) {
    std::size_t at = 0;
    while (at < lookup.sections.info.size) {
        if (!lookup.take_step()) return false;
        UNIT unit;
        const bool readable = read_unit_header(lookup, at, unit);
        if (unit.end <= at) return false;  // a length that does not move on
        at = unit.end;
        CODERANGE range;
        if (!readable || !read_unit_entry(unit, &range) || !range.any()) continue;
        UNITSTRETCHES stretches{&lookup.units, unit.offset, false};
        each_stretch(unit, range, add_stretch, &stretches);
        if (stretches.full) return false;
    }
    return true;
}

void make_index(LOOKUP& lookup) {
    UNITINDEX& index = lookup.units;
    index.count = 0;
    if (lookup.sections.aranges.size != 0 && index_aranges(lookup)) {
        index.state = STATE::ARANGES;
    } else {
        index.count = 0;
        index.state = index_units(lookup) ? STATE::UNITS : STATE::UNUSABLE;
    }
    lookup.start();  // the lookup itself has its steps still
}

// Every unit, each read once: for a file whose units the index cannot hold.
bool scan_units(LOOKUP& lookup, std::uint64_t address, UNIT& unit) {
    bool found = false;
    std::uint64_t found_start = 0;
    std::size_t at = 0;
    while (at < lookup.sections.info.size && lookup.take_step()) {
        UNIT candidate;
        const bool readable = read_unit_header(lookup, at, candidate);
        if (candidate.end <= at) break;
        at = candidate.end;
        CODERANGE range;
        if (!readable || !read_unit_entry(candidate, &range)) continue;
        std::uint64_t start = 0;
        if (range_holds(candidate, range, address, start) && (!found || start > found_start)) {
            unit = candidate;
            found = true;
            found_start = start;
        }
    }
    return found;
}

}  // namespace

bool unit_at(LOOKUP& lookup, std::uint64_t address, UNIT& unit) {
    UNITINDEX& index = lookup.units;
    if (index.state == STATE::UNMADE) make_index(lookup);
    if (index.state != STATE::UNUSABLE) {
        const UNITRANGE* best = nullptr;
        for (std::size_t i = 0; i < index.count; ++i) {
            const UNITRANGE& range = index.ranges[i];
            if (address >= range.start && address < range.end && (best == nullptr || range.start > best->start))
                best = &range;
        }
        // The unit's own range must hold the address too: a damaged
        // .debug_aranges that names another unit would name its lines.
        CODERANGE range;
        std::uint64_t start = 0;
        if (best != nullptr && best->unit < lookup.sections.info.size &&
            read_unit_header(lookup, static_cast<std::size_t>(best->unit), unit) && read_unit_entry(unit, &range) &&
            range_holds(unit, range, address, start))
            return true;
        // .debug_aranges may leave out units that have code.
        if (best == nullptr && index.state == STATE::UNITS) return false;
    }
    return scan_units(lookup, address, unit);
}

}  // namespace console::platform::dwarf
