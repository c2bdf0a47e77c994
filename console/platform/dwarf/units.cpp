#include "console/platform/dwarf/units.hpp"

#include "console/platform/dwarf/work_budget.hpp"

namespace console::platform::dwarf {

namespace {

// Where each abbreviation of the last table looked at starts, by its code:
// entries are read in the thousands, tables are short.
struct ABBREVCACHE {
    static constexpr std::uint64_t codes = 1024;
    const std::uint8_t* table = nullptr;
    std::uint32_t start[codes] = {};  // offset + 1; 0 for none
    std::uint64_t highest = 0;        // no code above it is set
};
ABBREVCACHE cache;

// Passes over one abbreviation's list of attribute names and forms.
bool skip_attribute_forms(SECTIONREADER& shape) {
    for (;;) {
        const std::uint64_t name = shape.uleb();
        const std::uint64_t form = shape.uleb();
        if (shape.bad()) return false;
        if (name == 0 && form == 0) return true;
        if (form == 0x21) shape.sleb();  // DW_FORM_implicit_const
    }
}

void fill_cache(SECTION abbrev, std::size_t offset) {
    cache.table = abbrev.data + offset;
    for (std::uint64_t code = 0; code <= cache.highest; ++code) cache.start[code] = 0;
    cache.highest = 0;
    SECTIONREADER shape(abbrev, offset);
    for (;;) {
        if (!take_step()) {
            cache.table = nullptr;  // half read: read again by the next lookup
            return;
        }
        const std::size_t at = shape.offset();
        const std::uint64_t code = shape.uleb();
        if (shape.bad() || code == 0) return;
        if (code < ABBREVCACHE::codes && cache.start[code] == 0) {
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
    const SECTION abbrev = unit.sections->abbrev;
    if (unit.abbrev_offset >= abbrev.size) return SECTIONREADER{};
    if (abbrev.size < 0xFFFFFFFFu) {
        if (cache.table != abbrev.data + unit.abbrev_offset) fill_cache(abbrev, unit.abbrev_offset);
        if (cache.table == nullptr) return SECTIONREADER{};
        if (code < ABBREVCACHE::codes) {
            if (cache.start[code] == 0) return SECTIONREADER{};
            SECTIONREADER shape(abbrev, cache.start[code] - 1);
            shape.uleb();
            return shape;
        }
    }
    SECTIONREADER shape(abbrev, unit.abbrev_offset);
    while (take_step()) {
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
    for (int indirections = 0; form == 0x16; ++indirections) {  // DW_FORM_indirect
        if (indirections == 4) return false;
        form = die.uleb();
        if (form == 0x21) return false;  // an implicit constant needs its abbreviation
    }
    auto set = [&](VALUEKIND kind, std::uint64_t value) {
        attribute.kind = kind;
        attribute.value = value;
    };
    const auto reference = [&](std::uint64_t offset) { set(VALUEKIND::REFERENCE, unit.offset + offset); };
    switch (form) {
    case 0x01: set(VALUEKIND::ADDRESS, die.fixed(unit.address_size)); break;           // addr
    case 0x03: set(VALUEKIND::NONE, 0); die.skip(die.u16()); break;                    // block2
    case 0x04: set(VALUEKIND::NONE, 0); die.skip(die.u32()); break;                    // block4
    case 0x05: set(VALUEKIND::CONSTANT, die.u16()); break;                             // data2
    case 0x06: set(VALUEKIND::CONSTANT, die.u32()); break;                             // data4
    case 0x07: set(VALUEKIND::CONSTANT, die.u64()); break;                             // data8
    case 0x08: attribute.text = die.text(); set(VALUEKIND::TEXT, 0); break;            // string
    case 0x09:                                                                         // block
    case 0x18: set(VALUEKIND::NONE, 0); die.skip(die.uleb()); break;                   // exprloc
    case 0x0a: set(VALUEKIND::NONE, 0); die.skip(die.u8()); break;                     // block1
    case 0x0b: set(VALUEKIND::CONSTANT, die.u8()); break;                              // data1
    case 0x0c: set(VALUEKIND::CONSTANT, die.u8()); break;                              // flag
    case 0x0d: set(VALUEKIND::CONSTANT, static_cast<std::uint64_t>(die.sleb())); break; // sdata
    case 0x0e: set(VALUEKIND::STR_OFFSET, die.offset_field(unit.dwarf64)); break;     // strp
    case 0x0f: set(VALUEKIND::CONSTANT, die.uleb()); break;                            // udata
    case 0x10:                                                                         // ref_addr
        set(VALUEKIND::REFERENCE, unit.version <= 2 ? die.fixed(unit.address_size) : die.offset_field(unit.dwarf64));
        break;
    case 0x11: reference(die.u8()); break;                                             // ref1
    case 0x12: reference(die.u16()); break;                                            // ref2
    case 0x13: reference(die.u32()); break;                                            // ref4
    case 0x14: reference(die.u64()); break;                                            // ref8
    case 0x15: reference(die.uleb()); break;                                           // ref_udata
    case 0x17: set(VALUEKIND::SECTION_OFFSET, die.offset_field(unit.dwarf64)); break;  // sec_offset
    case 0x19: set(VALUEKIND::CONSTANT, 1); break;                                     // flag_present
    case 0x1a: set(VALUEKIND::STR_INDEX, die.uleb()); break;                           // strx
    case 0x1b: set(VALUEKIND::ADDR_INDEX, die.uleb()); break;                          // addrx
    case 0x1c: set(VALUEKIND::NONE, die.u32()); break;                                 // ref_sup4
    case 0x1d: set(VALUEKIND::NONE, die.offset_field(unit.dwarf64)); break;            // strp_sup
    case 0x1e: set(VALUEKIND::NONE, 0); die.skip(16); break;                           // data16
    case 0x1f: set(VALUEKIND::LINE_STR_OFFSET, die.offset_field(unit.dwarf64)); break; // line_strp
    case 0x20: set(VALUEKIND::NONE, die.u64()); break;                                 // ref_sig8
    case 0x21: set(VALUEKIND::CONSTANT, static_cast<std::uint64_t>(implicit)); break;  // implicit_const
    case 0x22: set(VALUEKIND::NONE, die.uleb()); break;                                // loclistx
    case 0x23: set(VALUEKIND::RNGLIST_INDEX, die.uleb()); break;                       // rnglistx
    case 0x24: set(VALUEKIND::NONE, die.u64()); break;                                 // ref_sup8
    case 0x25: set(VALUEKIND::STR_INDEX, die.fixed(1)); break;                         // strx1..4
    case 0x26: set(VALUEKIND::STR_INDEX, die.fixed(2)); break;
    case 0x27: set(VALUEKIND::STR_INDEX, die.fixed(3)); break;
    case 0x28: set(VALUEKIND::STR_INDEX, die.fixed(4)); break;
    case 0x29: set(VALUEKIND::ADDR_INDEX, die.fixed(1)); break;                        // addrx1..4
    case 0x2a: set(VALUEKIND::ADDR_INDEX, die.fixed(2)); break;
    case 0x2b: set(VALUEKIND::ADDR_INDEX, die.fixed(3)); break;
    case 0x2c: set(VALUEKIND::ADDR_INDEX, die.fixed(4)); break;
    case 0x1f01: set(VALUEKIND::ADDR_INDEX, die.uleb()); break;                        // GNU_addr_index
    case 0x1f02: set(VALUEKIND::STR_INDEX, die.uleb()); break;                         // GNU_str_index
    case 0x1f20:                                                                       // GNU_ref_alt
    case 0x1f21: set(VALUEKIND::NONE, die.offset_field(unit.dwarf64)); break;          // GNU_strp_alt
    default: return false;
    }
    if (attribute.kind == VALUEKIND::TEXT && attribute.text == nullptr) attribute.kind = VALUEKIND::NONE;
    return !die.bad();
}

}  // namespace

bool read_value(const UNIT& unit, SECTIONREADER& reader, std::uint64_t form, ATTRIBUTE& attribute) {
    attribute = ATTRIBUTE{};
    return form != 0x21 && read_form(unit, reader, form, 0, attribute);
}

void forget_abbreviations() {
    for (auto& start : cache.start) start = 0;
    cache.table = nullptr;
    cache.highest = 0;
}

bool read_unit_header(const DEBUGSECTIONS& sections, std::size_t offset, UNIT& unit) {
    unit = UNIT{};
    unit.sections = &sections;
    unit.offset = offset;
    SECTIONREADER header(sections.info, offset);
    unit.end = header.unit_end(unit.dwarf64);
    if (header.bad()) {
        unit.end = sections.info.size;  // nothing behind a damaged length is read
        return false;
    }
    unit.version = header.u16();
    if (unit.version >= 5) {
        const std::uint8_t type = header.u8();
        unit.address_size = header.u8();
        unit.abbrev_offset = header.offset_field(unit.dwarf64);
        if (type != 1 && type != 3) return false;  // DW_UT_compile, DW_UT_partial
    } else {
        unit.abbrev_offset = header.offset_field(unit.dwarf64);
        unit.address_size = header.u8();
    }
    unit.first_entry = header.offset();
    if (header.bad() || unit.version < 2 || unit.version > 5) return false;
    return unit.address_size >= 1 && unit.address_size <= 8 && unit.first_entry <= unit.end;
}

bool unit_holding(const DEBUGSECTIONS& sections, std::size_t offset, UNIT& unit) {
    std::size_t at = 0;
    while (at < sections.info.size && take_step()) {
        bool dwarf64 = false;
        SECTIONREADER length(sections.info, at);
        const std::size_t end = length.unit_end(dwarf64);
        if (length.bad()) return false;
        if (offset < end) return read_unit_header(sections, at, unit) && offset >= unit.first_entry;
        at = end;
    }
    return false;
}

ENTRY::ENTRY(const UNIT& unit, std::size_t offset) : unit_(&unit), die_(unit.sections->info, offset, unit.end) {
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

bool ENTRY::next(ATTRIBUTE& attribute) {
    if (bad_ || code_ == 0) return false;
    const std::uint64_t name = shape_.uleb();
    const std::uint64_t form = shape_.uleb();
    std::int64_t implicit = 0;
    if (form == 0x21) implicit = shape_.sleb();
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

bool skip_attributes(ENTRY& entry) {
    ATTRIBUTE attribute;
    while (entry.next(attribute)) {
    }
    return !entry.bad();
}

bool read_unit_entry(UNIT& unit) {
    ENTRY entry(unit, unit.first_entry);
    if (entry.bad() || entry.null()) return false;
    ATTRIBUTE attribute;
    ATTRIBUTE low_pc;
    ATTRIBUTE comp_dir;
    while (entry.next(attribute)) {
        switch (attribute.name) {
        case 0x11: low_pc = attribute; break;                            // DW_AT_low_pc
        case 0x72: unit.str_offsets_base = attribute.value; break;       // DW_AT_str_offsets_base
        case 0x73: unit.addr_base = attribute.value; break;              // DW_AT_addr_base
        case 0x74: unit.rnglists_base = attribute.value; break;          // DW_AT_rnglists_base
        case 0x10:                                                       // DW_AT_stmt_list
            unit.has_lines = attribute.kind == VALUEKIND::SECTION_OFFSET || attribute.kind == VALUEKIND::CONSTANT;
            unit.line_offset = attribute.value;
            break;
        case 0x1b: comp_dir = attribute; break;                          // DW_AT_comp_dir
        default: break;
        }
    }
    if (entry.bad()) return false;
    // The low address may be an index into the addresses the bases locate.
    if (low_pc.kind != VALUEKIND::NONE) attribute_address(unit, low_pc, unit.base_address);
    unit.directory = attribute_text(unit, comp_dir);
    return true;
}

const char* attribute_text(const UNIT& unit, const ATTRIBUTE& attribute) {
    if (attribute.kind == VALUEKIND::TEXT) return attribute.text;
    if (attribute.kind == VALUEKIND::STR_OFFSET) return text_at(unit.sections->str, attribute.value);
    if (attribute.kind == VALUEKIND::LINE_STR_OFFSET) return text_at(unit.sections->line_str, attribute.value);
    if (attribute.kind != VALUEKIND::STR_INDEX) return nullptr;
    const int size = unit.dwarf64 ? 8 : 4;
    SECTIONREADER offsets(unit.sections->str_offsets, 0);
    offsets.skip(unit.str_offsets_base);
    offsets.skip(attribute.value * size);
    const std::uint64_t offset = offsets.fixed(size);
    return offsets.bad() ? nullptr : text_at(unit.sections->str, offset);
}

bool attribute_address(const UNIT& unit, const ATTRIBUTE& attribute, std::uint64_t& address) {
    if (attribute.kind == VALUEKIND::ADDRESS) {
        address = attribute.value;
        return true;
    }
    if (attribute.kind != VALUEKIND::ADDR_INDEX) return false;
    SECTIONREADER addresses(unit.sections->addr, 0);
    addresses.skip(unit.addr_base);
    addresses.skip(attribute.value * unit.address_size);
    address = addresses.fixed(unit.address_size);
    return !addresses.bad();
}

}  // namespace console::platform::dwarf
