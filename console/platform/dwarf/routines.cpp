#include "console/platform/dwarf/routines.hpp"

#include "console/platform/dwarf/code_ranges.hpp"
#include "console/platform/dwarf/constants.hpp"

namespace console::platform::dwarf {

namespace {

// A chain of references longer than this is taken for a loop, and a routine's
// name is not worth following more references than this in all.
constexpr int reference_depth = 16;
constexpr int reference_budget = 64;

bool is_routine(std::uint64_t tag) {
    return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_entry_point;
}

const char* name_at(const UNIT& unit, std::uint64_t offset, int depth, int& budget);

const char* referenced_name(const UNIT& from, std::uint64_t offset, int depth, int& budget) {
    if (depth > reference_depth || --budget < 0) return nullptr;
    if (offset >= from.first_entry && offset < from.end) return name_at(from, offset, depth, budget);
    UNIT other;
    if (!unit_holding(*from.lookup, offset, other) || !read_unit_entry(other)) return nullptr;
    return name_at(other, offset, depth, budget);
}

// The routine's name as its entry records it: its own, else that of the
// routine it is an instance of (an inlined or out-of-line copy), else that of
// the declaration it completes (a member defined outside its class).
const char* name_at(const UNIT& unit, std::uint64_t offset, int depth, int& budget) {
    ENTRY entry(unit, offset);
    // What a reference leads to must be a routine too: a damaged one that
    // leads to the unit's own entry would name the source file.
    if (depth > 0 && !is_routine(entry.tag())) return nullptr;
    const char* name = nullptr;
    ATTRIBUTE origin;
    ATTRIBUTE declaration;
    ATTRIBUTE attribute;
    while (entry.next(attribute)) {
        if (attribute.name == DW_AT_name) {
            name = attribute_text(unit, attribute);
        } else if (attribute.name == DW_AT_abstract_origin) {
            origin = attribute;
        } else if (attribute.name == DW_AT_specification) {
            declaration = attribute;
        }
    }
    if (entry.bad()) return nullptr;
    if (name == nullptr && origin.kind == VALUEKIND::REFERENCE)
        name = referenced_name(unit, origin.value, depth + 1, budget);
    if (name == nullptr && declaration.kind == VALUEKIND::REFERENCE)
        name = referenced_name(unit, declaration.value, depth + 1, budget);
    return name;
}

// Where the entries below the one whose children start at offset end: behind
// the null entry that closes them. 0 when damaged.
std::size_t children_end(const UNIT& unit, std::size_t offset) {
    int depth = 0;
    std::size_t at = offset;
    while (at < unit.end && unit.lookup->take_step()) {
        ENTRY entry(unit, at);
        if (entry.bad() || !skip_attributes(entry)) return 0;
        at = entry.offset();
        if (entry.null()) {
            if (--depth < 0) return at;
        } else if (entry.has_children()) {
            ++depth;
        }
    }
    return 0;
}

struct ROUTINE {
    std::size_t offset = 0;    // of its entry
    std::size_t children = 0;  // where its children start; 0 when it has none
};

// Among the routines in the entries from offset to the null that closes
// them, the one holding the address whose holding range begins last.
// Inlined is false for the unit's own entries: every routine entry in them
// counts, however deep (a lambda's routine sits inside the routine that
// declares it, its code elsewhere). Inlined is true for a routine's entries:
// then only the routines inlined into it count, not those inlined into them.
bool holding_routine(const UNIT& unit, std::size_t offset, bool inlined, std::uint64_t address, ROUTINE& found) {
    bool any = false;
    std::uint64_t found_start = 0;
    int depth = 0;
    std::size_t at = offset;
    while (at < unit.end) {
        if (!unit.lookup->take_step()) return false;
        ENTRY entry(unit, at);
        if (entry.bad()) return false;
        if (entry.null()) {
            at = entry.offset();
            if (--depth < 0) break;
            continue;
        }
        const std::size_t start = at;
        const bool routine = is_routine(entry.tag());
        const bool candidate = routine && (entry.tag() == DW_TAG_inlined_subroutine) == inlined;
        CODERANGE range;
        ATTRIBUTE attribute;
        std::uint64_t sibling = 0;
        while (entry.next(attribute)) {
            if (candidate) range.take(attribute);
            if (attribute.name == DW_AT_sibling && attribute.kind == VALUEKIND::REFERENCE) sibling = attribute.value;
        }
        if (entry.bad()) return false;
        at = entry.offset();
        std::uint64_t range_start = 0;
        if (candidate && range.any() && range_holds(unit, range, address, range_start) &&
            (!any || range_start > found_start)) {
            any = true;
            found_start = range_start;
            found.offset = start;
            found.children = entry.has_children() ? at : 0;
        }
        if (!entry.has_children()) continue;
        if (inlined && routine) {
            // What is inlined into a routine inside is that routine's.
            at = sibling > at && sibling < unit.end ? sibling : children_end(unit, at);
            if (at == 0) return false;
        } else {
            ++depth;
        }
    }
    return any;
}

}  // namespace

const char* routine_at(const UNIT& unit, std::uint64_t address) {
    ENTRY unit_entry(unit, unit.first_entry);
    if (unit_entry.bad() || !unit_entry.has_children() || !skip_attributes(unit_entry)) return nullptr;
    ROUTINE routine;
    if (!holding_routine(unit, unit_entry.offset(), false, address, routine)) return nullptr;
    // Routines inlined into it, each into the one before, down to the
    // innermost that holds the address.
    for (ROUTINE inner; routine.children != 0 && holding_routine(unit, routine.children, true, address, inner);)
        routine = inner;
    int budget = reference_budget;
    return name_at(unit, routine.offset, 0, budget);
}

}  // namespace console::platform::dwarf
