/*
 * Turns the code range of a debug entry into half-open stretches of addresses and tells whether an
 * address lies in one. CODERANGE::take first gathers the attributes; each_stretch then picks the
 * form they use, a list or a low and high pair, and hands each stretch to a callback. range_holds
 * passes consider as that callback and keeps the best match in a HOLDING on its own stack. Both
 * list walks draw steps from the unit's lookup, and a walk that gets no more steps fails.
 */
#include "console/platform/dwarf/code_ranges.hpp"

#include "console/platform/dwarf/constants.hpp"

namespace console::platform::dwarf {

namespace {

bool indexed_address(const UNIT& unit, std::uint64_t index, std::uint64_t& address) {
    ATTRIBUTE attribute;
    attribute.kind = VALUEKIND::ADDR_INDEX;
    attribute.value = index;
    return attribute_address(unit, attribute, address);
}

// A range list of .debug_rnglists.
bool each_listed(const UNIT& unit, std::uint64_t offset, TAKESTRETCH take, void* context) {
    SECTIONREADER list(unit.sections().rnglists, 0);
    list.skip(offset);
    std::uint64_t base = unit.base_address;
    while (unit.lookup->take_step()) {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        switch (list.u8()) {
        case DW_RLE_end_of_list: return true;  // or a damaged list
        case DW_RLE_base_addressx:
            // A new base yields no stretch itself; it shifts only the offset pairs behind it.
            if (!indexed_address(unit, list.uleb(), base)) return false;
            continue;
        case DW_RLE_startx_endx:
            if (!indexed_address(unit, list.uleb(), start) || !indexed_address(unit, list.uleb(), end)) return false;
            break;
        case DW_RLE_startx_length:
            if (!indexed_address(unit, list.uleb(), start)) return false;
            end = start + list.uleb();
            break;
        case DW_RLE_offset_pair:
            start = base + list.uleb();
            end = base + list.uleb();
            break;
        case DW_RLE_base_address: base = list.fixed(unit.address_size); continue;
        case DW_RLE_start_end:
            start = list.fixed(unit.address_size);
            end = list.fixed(unit.address_size);
            break;
        case DW_RLE_start_length:
            start = list.fixed(unit.address_size);
            end = start + list.uleb();
            break;
        default: return false;
        }
        // Tested before the callback, so values from an entry cut short are not handed on; the
        // stretches already taken stand.
        if (list.bad()) return true;
        take(context, start, end);
    }
    return false;
}

// A range list of .debug_ranges, before version 5.
bool each_old_listed(const UNIT& unit, std::uint64_t offset, TAKESTRETCH take, void* context) {
    SECTIONREADER list(unit.sections().ranges, 0);
    list.skip(offset);
    // Eight bytes need their own case, since shifting a 64-bit value by 64 is undefined; four
    // bytes give 0xFFFFFFFF.
    const std::uint64_t all_ones =
        unit.address_size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * unit.address_size)) - 1;
    std::uint64_t base = unit.base_address;
    while (unit.lookup->take_step()) {
        const std::uint64_t start = list.fixed(unit.address_size);
        const std::uint64_t end = list.fixed(unit.address_size);
        // The end mark is tested on the raw pair, before the base is added.
        if (list.bad() || (start == 0 && end == 0)) return true;
        if (start == all_ones) {
            base = end;
            continue;
        }
        take(context, base + start, base + end);
    }
    return false;
}

struct HOLDING {
    std::uint64_t address;
    bool found;
    // Start of the best stretch so far; means nothing until found is set.
    std::uint64_t latest;
};

// Takes [start, end) when it holds the address and begins later than what
// was found.
void consider(void* context, std::uint64_t start, std::uint64_t end) {
    auto& holding = *static_cast<HOLDING*>(context);
    // For 0x1050, [0x1040, 0x1060) replaces [0x1000, 0x1100), the narrower start winning; on equal
    // starts the first stays.
    if (holding.address >= start && holding.address < end && (!holding.found || start > holding.latest)) {
        holding.found = true;
        holding.latest = start;
    }
}

}  // namespace

bool CODERANGE::take(const ATTRIBUTE& attribute) {
    switch (attribute.name) {
    case DW_AT_low_pc: low = attribute; return true;
    case DW_AT_high_pc: high = attribute; return true;
    case DW_AT_ranges: ranges = attribute; return true;
    default: return false;
    }
}

bool each_stretch(const UNIT& unit, const CODERANGE& range, TAKESTRETCH take, void* context) {
    if (range.ranges.kind == VALUEKIND::RNGLIST_INDEX) {
        std::uint64_t offset = 0;
        // The index picks an offset from the table at rnglists_base, and that offset counts from
        // the same base, not from the section's start.
        return table_entry(unit.sections().rnglists, unit.rnglists_base, range.ranges.value, unit.dwarf64 ? 8 : 4,
                           offset) &&
               each_listed(unit, unit.rnglists_base + offset, take, context);
    }
    // A plain constant counts as a section offset too: DWARF before version 4 had no separate form
    // for one.
    if (range.ranges.kind == VALUEKIND::SECTION_OFFSET || range.ranges.kind == VALUEKIND::CONSTANT) {
        return unit.version >= 5 ? each_listed(unit, range.ranges.value, take, context)
                                 : each_old_listed(unit, range.ranges.value, take, context);
    }
    std::uint64_t low = 0;
    if (!attribute_address(unit, range.low, low)) return false;
    std::uint64_t high = 0;
    if (range.high.kind == VALUEKIND::CONSTANT) {
        // A constant is a length: low 0x1000 and high 0x40 give [0x1000, 0x1040).
        high = low + range.high.value;
    } else if (!attribute_address(unit, range.high, high)) {
        return false;
    }
    take(context, low, high);
    return true;
}

bool range_holds(const UNIT& unit, const CODERANGE& range, std::uint64_t address, std::uint64_t& start) {
    HOLDING holding{address, false, 0};
    // A walk that fails midway gives no answer, even when a stretch already matched.
    if (!each_stretch(unit, range, consider, &holding) || !holding.found) return false;
    start = holding.latest;
    return true;
}

}  // namespace console::platform::dwarf
