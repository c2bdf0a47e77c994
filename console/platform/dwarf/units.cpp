/*
 * Decodes units of the debug information, their entries and attribute values. An ENTRY steps
 * through two sections at once: the abbreviation gives an attribute's name and form, the entry's
 * own bytes its value. read_unit_entry must follow read_unit_header, and stores the bases that
 * attribute_text and attribute_address need for indexed values. Units share through their LOOKUP a
 * cache of one abbreviation table at a time and a supply of steps; when that runs out, searches
 * end as if nothing was found.
 */
#include "console/platform/dwarf/units.hpp"

#include "console/platform/dwarf/code_ranges.hpp"
#include "console/platform/dwarf/constants.hpp"

namespace console::platform::dwarf {

namespace {

// Passes over one abbreviation's list of attribute names and forms.
bool skip_attribute_forms(SECTIONREADER& shape) {
    for (;;) {
        const std::uint64_t name = shape.uleb();
        const std::uint64_t form = shape.uleb();
        if (shape.bad()) return false;
        if (name == 0 && form == 0) return true;
        // This form keeps its value in the list itself; left unread, it would be taken for the
        // next name.
        if (form == DW_FORM_implicit_const) shape.sleb();
    }
}

// Notes where each small code is declared in the table at offset, so that find_abbreviation need
// not walk the table for every entry. A damaged table keeps the codes read up to the damage.
void fill_cache(LOOKUP& lookup, std::size_t offset) {
    ABBREVIATIONS& cache = lookup.abbreviations;
    const SECTION abbrev = lookup.sections.abbrev;
    cache.table = abbrev.data + offset;
    // Only slots up to highest can be in use, so a small table costs little to clear; highest must
    // cover every slot set.
    for (std::uint64_t code = 0; code <= cache.highest; ++code) cache.start[code] = 0;
    cache.highest = 0;
    SECTIONREADER shape(abbrev, offset);
    for (;;) {
        if (!lookup.take_step()) {
            cache.table = nullptr;  // half read: read again by the next lookup
            return;
        }
        const std::size_t at = shape.offset();
        const std::uint64_t code = shape.uleb();
        if (shape.bad() || code == 0) return;
        // The first declaration of a code wins, as it does in the walk of find_abbreviation.
        if (code < ABBREVIATIONS::codes && cache.start[code] == 0) {
            // Stored plus one, as 0 means not declared: a declaration at offset 0 is kept as 1.
            // The caller's size limit makes the sum fit 32 bits.
            cache.start[code] = static_cast<std::uint32_t>(at + 1);
            if (code > cache.highest) cache.highest = code;
        }
        shape.uleb();
        shape.u8();
        if (!skip_attribute_forms(shape)) return;
    }
}

// The reader at the abbreviation's tag; bad when the table has no such code.
SECTIONREADER find_abbreviation(const UNIT& unit, std::uint64_t code) {
    const SECTION abbrev = unit.sections().abbrev;
    const ABBREVIATIONS& cache = unit.lookup->abbreviations;
    if (unit.abbrev_offset >= abbrev.size) return SECTIONREADER{};
    // The cache holds 32-bit positions, so a larger section is walked instead, as it is for codes
    // too high for the cache.
    if (abbrev.size < 0xFFFFFFFFu) {
        if (cache.table != abbrev.data + unit.abbrev_offset) fill_cache(*unit.lookup, unit.abbrev_offset);
        if (cache.table == nullptr) return SECTIONREADER{};
        if (code < ABBREVIATIONS::codes) {
            if (cache.start[code] == 0) return SECTIONREADER{};
            SECTIONREADER shape(abbrev, cache.start[code] - 1);
            shape.uleb();
            return shape;
        }
    }
    SECTIONREADER shape(abbrev, unit.abbrev_offset);
    while (unit.lookup->take_step()) {
        const std::uint64_t found = shape.uleb();
        if (shape.bad() || found == 0) return SECTIONREADER{};
        if (found == code) return shape;
        shape.uleb();
        shape.u8();
        if (!skip_attribute_forms(shape)) return SECTIONREADER{};
    }
    return SECTIONREADER{};
}

// Reads one value of the given form into the attribute.
bool read_form(const UNIT& unit, SECTIONREADER& die, std::uint64_t form, std::int64_t implicit,
               ATTRIBUTE& attribute) {
    // An indirect form names the real one in the entry's bytes. Up to four in a row are followed;
    // a fifth fails.
    for (int indirections = 0; form == DW_FORM_indirect; ++indirections) {
        if (indirections == 4) return false;
        form = die.uleb();
        if (form == DW_FORM_implicit_const) return false;  // its value is in the abbreviation
    }
    auto set = [&](VALUEKIND kind, std::uint64_t value) {
        attribute.kind = kind;
        attribute.value = value;
    };
    // Local references count from the unit's start: 0x2D in a unit at 0x200 becomes 0x22D.
    // DW_FORM_ref_addr comes as a section offset already.
    const auto reference = [&](std::uint64_t offset) { set(VALUEKIND::REFERENCE, unit.offset + offset); };
    // Each case must take exactly the bytes its form occupies, even where the value is of no use
    // and the kind is NONE, because the next value begins right behind. An unknown form has no
    // known length and fails.
    switch (form) {
    case DW_FORM_addr: set(VALUEKIND::ADDRESS, die.fixed(unit.address_size)); break;
    case DW_FORM_block2: set(VALUEKIND::NONE, 0); die.skip(die.u16()); break;
    case DW_FORM_block4: set(VALUEKIND::NONE, 0); die.skip(die.u32()); break;
    case DW_FORM_data2: set(VALUEKIND::CONSTANT, die.u16()); break;
    case DW_FORM_data4: set(VALUEKIND::CONSTANT, die.u32()); break;
    case DW_FORM_data8: set(VALUEKIND::CONSTANT, die.u64()); break;
    case DW_FORM_string: attribute.text = die.text(); set(VALUEKIND::TEXT, 0); break;
    case DW_FORM_block:
    case DW_FORM_exprloc: set(VALUEKIND::NONE, 0); die.skip(die.uleb()); break;
    case DW_FORM_block1: set(VALUEKIND::NONE, 0); die.skip(die.u8()); break;
    case DW_FORM_data1: set(VALUEKIND::CONSTANT, die.u8()); break;
    case DW_FORM_flag: set(VALUEKIND::CONSTANT, die.u8()); break;
    case DW_FORM_sdata: set(VALUEKIND::CONSTANT, static_cast<std::uint64_t>(die.sleb())); break;
    case DW_FORM_strp: set(VALUEKIND::STR_OFFSET, die.offset_field(unit.dwarf64)); break;
    case DW_FORM_udata: set(VALUEKIND::CONSTANT, die.uleb()); break;
    case DW_FORM_ref_addr:
        set(VALUEKIND::REFERENCE, unit.version <= 2 ? die.fixed(unit.address_size) : die.offset_field(unit.dwarf64));
        break;
    case DW_FORM_ref1: reference(die.u8()); break;
    case DW_FORM_ref2: reference(die.u16()); break;
    case DW_FORM_ref4: reference(die.u32()); break;
    case DW_FORM_ref8: reference(die.u64()); break;
    case DW_FORM_ref_udata: reference(die.uleb()); break;
    case DW_FORM_sec_offset: set(VALUEKIND::SECTION_OFFSET, die.offset_field(unit.dwarf64)); break;
    case DW_FORM_flag_present: set(VALUEKIND::CONSTANT, 1); break;
    case DW_FORM_strx: set(VALUEKIND::STR_INDEX, die.uleb()); break;
    case DW_FORM_addrx: set(VALUEKIND::ADDR_INDEX, die.uleb()); break;
    case DW_FORM_ref_sup4: set(VALUEKIND::NONE, die.u32()); break;
    case DW_FORM_strp_sup: set(VALUEKIND::NONE, die.offset_field(unit.dwarf64)); break;
    case DW_FORM_data16: set(VALUEKIND::NONE, 0); die.skip(16); break;
    case DW_FORM_line_strp: set(VALUEKIND::LINE_STR_OFFSET, die.offset_field(unit.dwarf64)); break;
    case DW_FORM_ref_sig8: set(VALUEKIND::NONE, die.u64()); break;
    case DW_FORM_implicit_const: set(VALUEKIND::CONSTANT, static_cast<std::uint64_t>(implicit)); break;
    case DW_FORM_loclistx: set(VALUEKIND::NONE, die.uleb()); break;
    case DW_FORM_rnglistx: set(VALUEKIND::RNGLIST_INDEX, die.uleb()); break;
    case DW_FORM_ref_sup8: set(VALUEKIND::NONE, die.u64()); break;
    case DW_FORM_strx1: set(VALUEKIND::STR_INDEX, die.fixed(1)); break;
    case DW_FORM_strx2: set(VALUEKIND::STR_INDEX, die.fixed(2)); break;
    case DW_FORM_strx3: set(VALUEKIND::STR_INDEX, die.fixed(3)); break;
    case DW_FORM_strx4: set(VALUEKIND::STR_INDEX, die.fixed(4)); break;
    case DW_FORM_addrx1: set(VALUEKIND::ADDR_INDEX, die.fixed(1)); break;
    case DW_FORM_addrx2: set(VALUEKIND::ADDR_INDEX, die.fixed(2)); break;
    case DW_FORM_addrx3: set(VALUEKIND::ADDR_INDEX, die.fixed(3)); break;
    case DW_FORM_addrx4: set(VALUEKIND::ADDR_INDEX, die.fixed(4)); break;
    case DW_FORM_GNU_addr_index: set(VALUEKIND::ADDR_INDEX, die.uleb()); break;
    case DW_FORM_GNU_str_index: set(VALUEKIND::STR_INDEX, die.uleb()); break;
    case DW_FORM_GNU_ref_alt:
    case DW_FORM_GNU_strp_alt: set(VALUEKIND::NONE, die.offset_field(unit.dwarf64)); break;
    default: return false;
    }
    // After this, kind TEXT implies a text that is not null.
    if (attribute.kind == VALUEKIND::TEXT && attribute.text == nullptr) attribute.kind = VALUEKIND::NONE;
    return !die.bad();
}

}  // namespace

// For values outside an entry, such as those of line tables. No abbreviation is there to hold an
// implicit constant, so that form is refused.
bool read_value(const UNIT& unit, SECTIONREADER& reader, std::uint64_t form, ATTRIBUTE& attribute) {
    attribute = ATTRIBUTE{};
    return form != DW_FORM_implicit_const && read_form(unit, reader, form, 0, attribute);
}

// unit.end is set on failure too, so a caller can pass over a unit it cannot use and go on behind
// it.
bool read_unit_header(LOOKUP& lookup, std::size_t offset, UNIT& unit) {
    unit = UNIT{};
    unit.lookup = &lookup;
    unit.offset = offset;
    SECTIONREADER header(lookup.sections.info, offset);
    unit.end = header.unit_end(unit.dwarf64);
    if (header.bad()) {
        unit.end = lookup.sections.info.size;  // nothing behind a damaged length is read
        return false;
    }
    unit.version = header.u16();
    // Version 5 puts a type first and the address size before the abbreviation offset; older
    // headers have the two the other way round.
    if (unit.version >= 5) {
        const std::uint8_t type = header.u8();
        unit.address_size = header.u8();
        unit.abbrev_offset = header.offset_field(unit.dwarf64);
        if (type == DW_UT_skeleton) {
            header.u64();  // the id of the part that lies apart
        } else if (type != DW_UT_compile && type != DW_UT_partial) {
            return false;
        }
    } else {
        unit.abbrev_offset = header.offset_field(unit.dwarf64);
        unit.address_size = header.u8();
    }
    unit.first_entry = header.offset();
    if (header.bad() || unit.version < 2 || unit.version > 5) return false;
    return unit.address_size >= 1 && unit.address_size <= 8 && unit.first_entry <= unit.end;
}

// Hops from length to length; the first unit whose end lies above offset is the one. With units at
// 0, 0x100 and 0x280, offset 0x150 falls in the second. An offset inside a header is no entry and
// gives false.
bool unit_holding(LOOKUP& lookup, std::size_t offset, UNIT& unit) {
    std::size_t at = 0;
    while (at < lookup.sections.info.size && lookup.take_step()) {
        bool dwarf64 = false;
        SECTIONREADER length(lookup.sections.info, at);
        const std::size_t end = length.unit_end(dwarf64);
        if (length.bad()) return false;
        if (offset < end) return read_unit_header(lookup, at, unit) && offset >= unit.first_entry;
        at = end;
    }
    return false;
}

// Leaves both readers at the first attribute. The unit is held by pointer and must outlive the
// entry. A code of 0 is a null entry, which has no abbreviation and so no tag or attributes.
ENTRY::ENTRY(const UNIT& unit, std::size_t offset) : unit_(&unit), die_(unit.sections().info, offset, unit.end) {
    code_ = die_.uleb();
    if (die_.bad()) {
        bad_ = true;
        return;
    }
    if (code_ == 0) return;
    shape_ = find_abbreviation(unit, code_);
    tag_ = shape_.uleb();
    has_children_ = shape_.u8() != 0;
    bad_ = shape_.bad();
}

// Moves both readers on by one attribute, which keeps them in step. False means the end or damage,
// told apart by bad(); do not call again after it, since shape_ may then stand behind the list.
bool ENTRY::next(ATTRIBUTE& attribute) {
    if (bad_ || code_ == 0) return false;
    const std::uint64_t name = shape_.uleb();
    const std::uint64_t form = shape_.uleb();
    std::int64_t implicit = 0;
    if (form == DW_FORM_implicit_const) implicit = shape_.sleb();
    if (shape_.bad()) {
        bad_ = true;
        return false;
    }
    if (name == 0 && form == 0) return false;
    attribute = ATTRIBUTE{};
    attribute.name = name;
    if (!read_form(*unit_, die_, form, implicit, attribute)) {
        bad_ = true;
        return false;
    }
    return true;
}

// Value lengths depend on their forms, so the entry's end is found only by reading them all.
bool skip_attributes(ENTRY& entry) {
    ATTRIBUTE attribute;
    while (entry.next(attribute)) {
    }
    return !entry.bad();
}

bool read_unit_entry(UNIT& unit, CODERANGE* range) {
    ENTRY entry(unit, unit.first_entry);
    if (entry.bad() || entry.null()) return false;
    ATTRIBUTE attribute;
    // Set aside until the loop ends: these three may be indexes, and the base they need can come
    // later in the same entry.
    ATTRIBUTE low_pc;
    ATTRIBUTE comp_dir;
    ATTRIBUTE name;
    while (entry.next(attribute)) {
        if (range != nullptr) range->take(attribute);
        switch (attribute.name) {
        case DW_AT_low_pc: low_pc = attribute; break;
        case DW_AT_str_offsets_base: unit.str_offsets_base = attribute.value; break;
        case DW_AT_addr_base: unit.addr_base = attribute.value; break;
        case DW_AT_rnglists_base: unit.rnglists_base = attribute.value; break;
        case DW_AT_stmt_list:
            // Before version 4 an offset into a section is written in a constant form, so both
            // kinds count. line_offset has meaning only with has_lines.
            unit.has_lines = attribute.kind == VALUEKIND::SECTION_OFFSET || attribute.kind == VALUEKIND::CONSTANT;
            unit.line_offset = attribute.value;
            break;
        case DW_AT_comp_dir: comp_dir = attribute; break;
        case DW_AT_name: name = attribute; break;
        default: break;
        }
    }
    if (entry.bad()) return false;
    // The low address may be an index into the addresses the bases locate.
    if (low_pc.kind != VALUEKIND::NONE) attribute_address(unit, low_pc, unit.base_address);
    unit.directory = attribute_text(unit, comp_dir);
    unit.name = attribute_text(unit, name);
    return true;
}

// Gives null for a kind that is no text. An index goes through two sections: str_offsets, with
// entries of 8 or 4 bytes by dwarf64, gives the offset into str.
const char* attribute_text(const UNIT& unit, const ATTRIBUTE& attribute) {
    if (attribute.kind == VALUEKIND::TEXT) return attribute.text;
    if (attribute.kind == VALUEKIND::STR_OFFSET) return text_at(unit.sections().str, attribute.value);
    if (attribute.kind == VALUEKIND::LINE_STR_OFFSET) return text_at(unit.sections().line_str, attribute.value);
    std::uint64_t offset = 0;
    if (attribute.kind != VALUEKIND::STR_INDEX ||
        !table_entry(unit.sections().str_offsets, unit.str_offsets_base, attribute.value, unit.dwarf64 ? 8 : 4, offset))
        return nullptr;
    return text_at(unit.sections().str, offset);
}

// A plain address is taken as it is; an index is looked up from addr_base, which must be set by
// then. Another kind gives false and leaves address alone.
bool attribute_address(const UNIT& unit, const ATTRIBUTE& attribute, std::uint64_t& address) {
    if (attribute.kind == VALUEKIND::ADDRESS) {
        address = attribute.value;
        return true;
    }
    return attribute.kind == VALUEKIND::ADDR_INDEX &&
           table_entry(unit.sections().addr, unit.addr_base, attribute.value, unit.address_size, address);
}

}  // namespace console::platform::dwarf
