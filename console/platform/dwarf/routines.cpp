#include "console/platform/dwarf/routines.hpp"

#include "console/platform/dwarf/code_ranges.hpp"
#include "console/platform/dwarf/work_budget.hpp"

namespace console::platform::dwarf {

namespace {

constexpr std::uint64_t AT_sibling = 0x01;
constexpr std::uint64_t AT_name = 0x03;
constexpr std::uint64_t AT_abstract_origin = 0x31;
constexpr std::uint64_t AT_specification = 0x47;
constexpr std::uint64_t AT_linkage_name = 0x6e;
constexpr std::uint64_t AT_MIPS_linkage_name = 0x2007;

// A chain of references longer than this is taken for a loop, and a routine's
// name is not worth following more references than this in all.
constexpr int reference_depth = 16;
constexpr int reference_budget = 64;

bool is_routine(std::uint64_t tag) {
    return tag == 0x2e || tag == 0x1d || tag == 0x03;  // subprogram, inlined_subroutine, entry_point
}

bool is_linkage_name(std::uint64_t name) { return name == AT_linkage_name || name == AT_MIPS_linkage_name; }

const char* referenced_name(const UNIT& from, std::uint64_t offset, int depth, int& budget);

// The name of the entry a reference points at: its linkage name, else the
// name of the declaration it completes, else its own.
const char* name_at(const UNIT& unit, std::uint64_t offset, int depth, int& budget) {
    ENTRY entry(unit, offset);
    const char* name = nullptr;
    ATTRIBUTE attribute;
    while (entry.next(attribute)) {
        if (is_linkage_name(attribute.name)) {
            if (const char* linkage = attribute_text(unit, attribute)) return linkage;
        } else if (attribute.name == AT_specification && attribute.kind == VALUEKIND::REFERENCE) {
            if (const char* declared = referenced_name(unit, attribute.value, depth + 1, budget)) name = declared;
        } else if (attribute.name == AT_name && name == nullptr) {
            name = attribute_text(unit, attribute);
        }
    }
    return entry.bad() ? nullptr : name;
}

const char* referenced_name(const UNIT& from, std::uint64_t offset, int depth, int& budget) {
    if (depth > reference_depth || --budget < 0) return nullptr;
    if (offset >= from.first_entry && offset < from.end) return name_at(from, offset, depth, budget);
    UNIT other;
    if (!unit_holding(*from.sections, offset, other) || !read_unit_entry(other)) return nullptr;
    return name_at(other, offset, depth, budget);
}

// The name of a routine's own entry: a linkage name first, then what its
// abstract origin or declaration is called, then its own name.
const char* routine_name(const UNIT& unit, std::size_t offset) {
    ENTRY entry(unit, offset);
    const char* name = nullptr;
    bool linkage = false;
    int budget = reference_budget;
    ATTRIBUTE attribute;
    while (entry.next(attribute)) {
        if (is_linkage_name(attribute.name)) {
            if (const char* text = attribute_text(unit, attribute)) {
                name = text;
                linkage = true;
            }
        } else if (attribute.name == AT_abstract_origin || attribute.name == AT_specification) {
            if (attribute.kind != VALUEKIND::REFERENCE || linkage) continue;
            if (const char* referenced = referenced_name(unit, attribute.value, 0, budget)) name = referenced;
        } else if (attribute.name == AT_name && name == nullptr) {
            name = attribute_text(unit, attribute);
        }
    }
    return entry.bad() ? nullptr : name;
}

}  // namespace

bool unit_at(const DEBUGSECTIONS& sections, std::uint64_t address, UNIT& unit) {
    std::size_t at = 0;
    while (at < sections.info.size && take_step()) {
        const bool readable = read_unit_header(sections, at, unit);
        if (unit.end <= at) return false;  // a length that does not move on
        at = unit.end;
        if (!readable) continue;
        ENTRY entry(unit, unit.first_entry);
        CODERANGE range;
        ATTRIBUTE attribute;
        while (entry.next(attribute)) range.take(attribute);
        if (entry.bad() || !read_unit_entry(unit)) continue;
        if (range_holds(unit, range, address)) return true;
    }
    return false;
}

const char* routine_at(const UNIT& unit, std::uint64_t address) {
    std::size_t found = 0;
    int found_depth = -1;
    int depth = 0;
    std::size_t at = unit.first_entry;
    while (at < unit.end) {
        if (!take_step()) return nullptr;
        ENTRY entry(unit, at);
        if (entry.bad()) return nullptr;
        if (entry.null()) {
            at = entry.offset();
            if (--depth <= 0) break;
            continue;
        }
        const std::size_t start = at;
        CODERANGE range;
        ATTRIBUTE attribute;
        std::uint64_t sibling = 0;
        const bool routine = is_routine(entry.tag());
        while (entry.next(attribute)) {
            if (routine) range.take(attribute);
            if (attribute.name == AT_sibling && attribute.kind == VALUEKIND::REFERENCE) sibling = attribute.value;
        }
        if (entry.bad()) return nullptr;
        at = entry.offset();
        if (routine && range.any()) {
            if (range_holds(unit, range, address)) {
                if (depth > found_depth) {
                    found = start;
                    found_depth = depth;
                }
            } else if (entry.has_children() && sibling > at && sibling < unit.end) {
                // What a routine holds lies in its code: nothing in it to find.
                at = sibling;
                continue;
            }
        }
        if (entry.has_children()) {
            ++depth;
        } else if (depth == 0) {
            break;  // the unit's own entry, childless
        }
    }
    return found_depth < 0 ? nullptr : routine_name(unit, found);
}

}  // namespace console::platform::dwarf
