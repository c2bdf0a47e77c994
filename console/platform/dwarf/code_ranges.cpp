#include "console/platform/dwarf/code_ranges.hpp"

#include "console/platform/dwarf/work_budget.hpp"

namespace console::platform::dwarf {

namespace {

bool indexed_address(const UNIT& unit, std::uint64_t index, std::uint64_t& address) {
    ATTRIBUTE attribute;
    attribute.kind = VALUEKIND::ADDR_INDEX;
    attribute.value = index;
    return attribute_address(unit, attribute, address);
}

// Takes [start, end) when it holds the address and begins later than what
// was found.
void consider(std::uint64_t start, std::uint64_t end, std::uint64_t address, bool& found, std::uint64_t& latest) {
    if (address >= start && address < end && (!found || start > latest)) {
        found = true;
        latest = start;
    }
}

// A range list of .debug_rnglists.
bool list_holds(const UNIT& unit, std::uint64_t offset, std::uint64_t address, std::uint64_t& latest) {
    bool found = false;
    SECTIONREADER list(unit.sections->rnglists, 0);
    list.skip(offset);
    std::uint64_t base = unit.base_address;
    while (take_step()) {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        switch (list.u8()) {
        case 0: return found;  // DW_RLE_end_of_list, or a damaged list
        case 1:                // DW_RLE_base_addressx
            if (!indexed_address(unit, list.uleb(), base)) return false;
            continue;
        case 2:  // DW_RLE_startx_endx
            if (!indexed_address(unit, list.uleb(), start) || !indexed_address(unit, list.uleb(), end)) return false;
            break;
        case 3:  // DW_RLE_startx_length
            if (!indexed_address(unit, list.uleb(), start)) return false;
            end = start + list.uleb();
            break;
        case 4:  // DW_RLE_offset_pair
            start = base + list.uleb();
            end = base + list.uleb();
            break;
        case 5: base = list.fixed(unit.address_size); continue;  // DW_RLE_base_address
        case 6:                                                  // DW_RLE_start_end
            start = list.fixed(unit.address_size);
            end = list.fixed(unit.address_size);
            break;
        case 7:  // DW_RLE_start_length
            start = list.fixed(unit.address_size);
            end = start + list.uleb();
            break;
        default: return false;
        }
        if (list.bad()) return found;
        consider(start, end, address, found, latest);
    }
    return false;
}

// A range list of .debug_ranges, before version 5.
bool old_list_holds(const UNIT& unit, std::uint64_t offset, std::uint64_t address, std::uint64_t& latest) {
    bool found = false;
    SECTIONREADER list(unit.sections->ranges, 0);
    list.skip(offset);
    const std::uint64_t all_ones = unit.address_size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * unit.address_size)) - 1;
    std::uint64_t base = unit.base_address;
    while (take_step()) {
        const std::uint64_t start = list.fixed(unit.address_size);
        const std::uint64_t end = list.fixed(unit.address_size);
        if (list.bad() || (start == 0 && end == 0)) return found;
        if (start == all_ones) {
            base = end;
            continue;
        }
        consider(base + start, base + end, address, found, latest);
    }
    return false;
}

}  // namespace

bool CODERANGE::take(const ATTRIBUTE& attribute) {
    switch (attribute.name) {
    case 0x11: low = attribute; return true;     // DW_AT_low_pc
    case 0x12: high = attribute; return true;    // DW_AT_high_pc
    case 0x55: ranges = attribute; return true;  // DW_AT_ranges
    default: return false;
    }
}

bool range_holds(const UNIT& unit, const CODERANGE& range, std::uint64_t address, std::uint64_t& start) {
    if (range.ranges.kind == VALUEKIND::RNGLIST_INDEX) {
        const int size = unit.dwarf64 ? 8 : 4;
        SECTIONREADER offsets(unit.sections->rnglists, 0);
        offsets.skip(unit.rnglists_base);
        offsets.skip(range.ranges.value * size);
        const std::uint64_t offset = offsets.fixed(size);
        return !offsets.bad() && list_holds(unit, unit.rnglists_base + offset, address, start);
    }
    if (range.ranges.kind == VALUEKIND::SECTION_OFFSET || range.ranges.kind == VALUEKIND::CONSTANT) {
        return unit.version >= 5 ? list_holds(unit, range.ranges.value, address, start)
                                 : old_list_holds(unit, range.ranges.value, address, start);
    }
    std::uint64_t low = 0;
    if (!attribute_address(unit, range.low, low)) return false;
    std::uint64_t high = 0;
    if (range.high.kind == VALUEKIND::CONSTANT) {
        high = low + range.high.value;
    } else if (!attribute_address(unit, range.high, high)) {
        return false;
    }
    start = low;
    return address >= low && address < high;
}

}  // namespace console::platform::dwarf
