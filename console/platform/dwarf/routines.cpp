#include "console/platform/dwarf/routines.hpp"

#include "console/platform/dwarf/code_ranges.hpp"
#include "console/platform/dwarf/work_budget.hpp"

namespace console::platform::dwarf {

namespace {

constexpr std::uint64_t AT_sibling = 0x01;
constexpr std::uint64_t AT_name = 0x03;
constexpr std::uint64_t AT_abstract_origin = 0x31;
constexpr std::uint64_t AT_declaration_ref = 0x47;  // the declaration a definition completes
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
        } else if (attribute.name == AT_declaration_ref && attribute.kind == VALUEKIND::REFERENCE) {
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
        } else if (attribute.name == AT_abstract_origin || attribute.name == AT_declaration_ref) {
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
    bool found = false;
    std::uint64_t found_start = 0;
    std::size_t at = 0;
    while (at < sections.info.size && take_step()) {
        UNIT candidate;
        const bool readable = read_unit_header(sections, at, candidate);
        if (candidate.end <= at) break;  // a length that does not move on
        at = candidate.end;
        if (!readable) continue;
        ENTRY entry(candidate, candidate.first_entry);
        CODERANGE range;
        ATTRIBUTE attribute;
        while (entry.next(attribute)) range.take(attribute);
        if (entry.bad() || !read_unit_entry(candidate)) continue;
        std::uint64_t start = 0;
        if (range_holds(candidate, range, address, start) && (!found || start > found_start)) {
            unit = candidate;
            found = true;
            found_start = start;
        }
    }
    return found;
}

namespace {

// Where the entries below the one whose children start at offset end: behind
// the null entry that closes them. 0 when damaged.
std::size_t children_end(const UNIT& unit, std::size_t offset) {
    int depth = 0;
    std::size_t at = offset;
    while (at < unit.end && take_step()) {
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

constexpr std::uint64_t TAG_inlined_subroutine = 0x1d;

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
        if (!take_step()) return false;
        ENTRY entry(unit, at);
        if (entry.bad()) return false;
        if (entry.null()) {
            at = entry.offset();
            if (--depth < 0) break;
            continue;
        }
        const std::size_t start = at;
        const bool routine = is_routine(entry.tag());
        const bool candidate = routine && (entry.tag() == TAG_inlined_subroutine) == inlined;
        CODERANGE range;
        ATTRIBUTE attribute;
        std::uint64_t sibling = 0;
        while (entry.next(attribute)) {
            if (candidate) range.take(attribute);
            if (attribute.name == AT_sibling && attribute.kind == VALUEKIND::REFERENCE) sibling = attribute.value;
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
    return routine_name(unit, routine.offset);
}

}  // namespace console::platform::dwarf
