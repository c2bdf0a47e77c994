// The compilation units of the debug information: their headers, the
// abbreviations that give each entry its shape, and the attributes of an entry.
#pragma once

#include <cstdint>

#include "console/platform/dwarf/lookup.hpp"

namespace console::platform::dwarf {

struct CODERANGE;

struct UNIT {
    LOOKUP* lookup = nullptr;
    const DEBUGSECTIONS& sections() const { return lookup->sections; }
    std::size_t offset = 0;  // of the unit's header in .debug_info
    std::size_t end = 0;     // behind the unit
    std::size_t first_entry = 0;
    std::size_t abbrev_offset = 0;
    std::uint16_t version = 0;
    std::uint8_t address_size = 0;
    bool dwarf64 = false;
    // From the unit's own entry, once read_unit_entry has run.
    std::uint64_t base_address = 0;
    std::uint64_t str_offsets_base = 0;
    std::uint64_t addr_base = 0;
    std::uint64_t rnglists_base = 0;
    bool has_lines = false;
    std::uint64_t line_offset = 0;  // of the unit's line table in .debug_line
    const char* directory = nullptr;
    const char* name = nullptr;  // the unit's main source file
};

// The unit whose header is at offset; false when it is not a unit the lookup
// reads (a type unit, a split unit's part in its own file) or is damaged.
// A skeleton unit is read: it keeps the line table, its routines are in
// the part that lies apart.
bool read_unit_header(LOOKUP& lookup, std::size_t offset, UNIT& unit);

// The unit that holds the entry at offset in .debug_info.
bool unit_holding(LOOKUP& lookup, std::size_t offset, UNIT& unit);

enum class VALUEKIND : std::uint8_t {
    NONE,
    ADDRESS,
    CONSTANT,
    REFERENCE,       // an offset in .debug_info
    SECTION_OFFSET,  // into the section the attribute is about
    TEXT,            // in place
    STR_OFFSET,      // in .debug_str
    LINE_STR_OFFSET, // in .debug_line_str
    STR_INDEX,
    ADDR_INDEX,
    RNGLIST_INDEX
};

struct ATTRIBUTE {
    std::uint64_t name = 0;
    VALUEKIND kind = VALUEKIND::NONE;
    std::uint64_t value = 0;      // address, constant, offset or index
    const char* text = nullptr;   // TEXT only
};

// One entry of a unit: its tag and its attributes, read one at a time.
class ENTRY {
public:
    // Reads the entry's code at offset; null() for the end of a sibling list.
    ENTRY(const UNIT& unit, std::size_t offset);
    bool bad() const { return bad_; }
    bool null() const { return code_ == 0; }
    std::uint64_t tag() const { return tag_; }
    bool has_children() const { return has_children_; }
    // The next attribute; false behind the last one. Then offset() is where
    // the next entry starts.
    bool next(ATTRIBUTE& attribute);
    std::size_t offset() const { return die_.offset(); }

private:
    const UNIT* unit_;
    SECTIONREADER die_;
    SECTIONREADER shape_;
    std::uint64_t code_ = 0;
    std::uint64_t tag_ = 0;
    bool has_children_ = false;
    bool bad_ = false;
};

// One value of the given form, where no abbreviation gives it (a line
// table's file entries); false when the form is unknown or damaged.
bool read_value(const UNIT& unit, SECTIONREADER& reader, std::uint64_t form, ATTRIBUTE& attribute);

// Passes over the rest of the entry's attributes; false when damaged.
bool skip_attributes(ENTRY& entry);

// Reads the unit's own entry for the bases its other entries need, and its
// code's range into range where that is given.
bool read_unit_entry(UNIT& unit, CODERANGE* range = nullptr);

// The text an attribute names, null when it names none.
const char* attribute_text(const UNIT& unit, const ATTRIBUTE& attribute);
// The address an attribute holds, false when it holds none.
bool attribute_address(const UNIT& unit, const ATTRIBUTE& attribute, std::uint64_t& address);

}  // namespace console::platform::dwarf
