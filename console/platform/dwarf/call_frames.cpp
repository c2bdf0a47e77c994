#include "console/platform/dwarf/call_frames.hpp"

#include "console/platform/dwarf/constants.hpp"

namespace console::platform::dwarf {

namespace {

constexpr std::uint64_t NO_REGISTER = ~std::uint64_t{0};
// A common entry's header and augmentation data lie in its first bytes (GCC's
// take about twenty): read within these, a damaged one costs no more.
constexpr std::size_t HEADER_ROOM = 64;
constexpr int AUGMENTATION_LETTERS = 8;
// How deep remembered rows nest; GCC nests one for each epilogue in the middle
// of a routine.
constexpr int REMEMBERED_ROWS = 4;

// What an entry's common information entry (CIE) gives it.
struct COMMON {
    std::size_t offset = ~std::size_t{0};  // of its length field: which one is held
    std::uint64_t code_alignment = 0;
    std::int64_t data_alignment = 0;
    std::uint64_t return_address_column = 0;
    std::uint8_t address_encoding = DW_EH_PE_absptr;
    bool augmented = false;  // 'z': each entry carries augmentation data behind its length
    std::size_t instructions = 0;
    std::size_t end = 0;
};

std::uint64_t truncated(const CALLFRAMES& frames, std::uint64_t value) {
    return frames.address_size == 4 ? value & 0xFFFFFFFFu : value;
}

// A signed number's 64 bits, the sign extended.
std::uint64_t widened(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// A value in one of the pointer encodings' formats; false for a format this
// reader does not take.
bool read_value(SECTIONREADER& reader, const CALLFRAMES& frames, std::uint8_t format, std::uint64_t& value) {
    switch (format) {
        case DW_EH_PE_absptr: value = reader.fixed(frames.address_size); break;
        case DW_EH_PE_uleb128: value = reader.uleb(); break;
        case DW_EH_PE_udata2: value = reader.u16(); break;
        case DW_EH_PE_udata4: value = reader.u32(); break;
        case DW_EH_PE_udata8: value = reader.u64(); break;
        case DW_EH_PE_sleb128: value = static_cast<std::uint64_t>(reader.sleb()); break;
        case DW_EH_PE_sdata2: value = widened(static_cast<std::int16_t>(reader.u16())); break;
        case DW_EH_PE_sdata4: value = widened(static_cast<std::int32_t>(reader.u32())); break;
        case DW_EH_PE_sdata8: value = reader.u64(); break;
        default: return false;
    }
    return !reader.bad();
}

// An address in the encoding: absolute, or counted from its own field.
bool read_address(SECTIONREADER& reader, const CALLFRAMES& frames, std::uint8_t encoding, std::uint64_t& address) {
    const std::uint64_t field = frames.address + reader.offset();
    const std::uint8_t counted_from = encoding & 0x70;
    if ((encoding & DW_EH_PE_indirect) != 0 || (counted_from != 0 && counted_from != DW_EH_PE_pcrel)) return false;
    if (!read_value(reader, frames, encoding & 0x0F, address)) return false;
    if (counted_from == DW_EH_PE_pcrel) address += field;
    address = truncated(frames, address);
    return true;
}

// The augmentation: "z" and the letters R (the entries' address encoding),
// P (a personality routine, passed over) L (the entries' LSDA encoding,
// likewise) and S (a signal frame); or none.
bool read_augmentation(SECTIONREADER& header, const CALLFRAMES& frames, const char* letters, int count,
                       COMMON& common) {
    common.augmented = count > 0;
    common.address_encoding = DW_EH_PE_absptr;
    if (count == 0) {
        common.instructions = header.offset();
        return true;
    }
    if (letters[0] != 'z') return false;
    const std::uint64_t length = header.uleb();
    if (header.bad() || length > header.end() - header.offset()) return false;
    common.instructions = header.offset() + static_cast<std::size_t>(length);
    SECTIONREADER data(frames.section, header.offset(), common.instructions);
    for (int i = 1; i < count; ++i) {
        std::uint64_t personality = 0;
        switch (letters[i]) {
            case 'R': common.address_encoding = data.u8(); break;
            case 'L': data.u8(); break;
            case 'P':
                if (!read_value(data, frames, data.u8() & 0x0F, personality)) return false;
                break;
            case 'S': break;
            default: return false;
        }
    }
    return !data.bad();
}

bool read_common(const CALLFRAMES& frames, std::size_t offset, COMMON& common) {
    SECTIONREADER entry(frames.section, offset);
    bool dwarf64 = false;
    const std::size_t end = entry.unit_end(dwarf64);
    if (entry.bad() || dwarf64) return false;
    const std::size_t room = end - entry.offset() < HEADER_ROOM ? end - entry.offset() : HEADER_ROOM;
    SECTIONREADER header(frames.section, entry.offset(), entry.offset() + room);
    if (header.u32() != 0 || header.bad()) return false;  // no common entry there
    const std::uint8_t version = header.u8();
    if (version != 1 && version != 3) return false;
    char letters[AUGMENTATION_LETTERS];
    int count = 0;
    for (char letter = static_cast<char>(header.u8()); letter != '\0'; letter = static_cast<char>(header.u8())) {
        if (header.bad() || count == AUGMENTATION_LETTERS) return false;
        letters[count++] = letter;
    }
    common.code_alignment = header.uleb();
    common.data_alignment = header.sleb();
    common.return_address_column = version == 1 ? header.u8() : header.uleb();
    if (header.bad() || !read_augmentation(header, frames, letters, count, common)) return false;
    common.offset = offset;
    common.end = end;
    return true;
}

// The rows of the table, up to the one that holds pc.
class ROWS {
public:
    ROWS(const COMMON& common, std::uint64_t start, std::uint64_t pc, std::uint64_t frame_pointer)
        : common_(common), location_(start), pc_(pc), frame_pointer_(frame_pointer) {
        row_.cfa_register = NO_REGISTER;
    }

    // Runs the instructions to the reader's end, or to the row past pc. False
    // on an instruction this reader does not take, or one cut short.
    bool run(SECTIONREADER instructions) {
        while (!reached_ && !instructions.at_end()) {
            if (!step(instructions) || instructions.bad()) return false;
        }
        return true;
    }
    // The common entry's instructions have run: DW_CFA_restore goes back to
    // the rules they set.
    void mark_initial() { initial_ = row_; }
    bool reached() const { return reached_; }
    bool answer(FRAMERULES& rules) const {
        if (row_.cfa_register == NO_REGISTER || !row_.return_address.saved) return false;
        rules = row_;
        return true;
    }

private:
    bool step(SECTIONREADER& in) {
        const std::uint8_t op = in.u8();
        const std::uint8_t operand = op & 0x3F;
        switch (op & 0xC0) {
            case DW_CFA_advance_loc: return advance(operand);
            case DW_CFA_offset: return save(operand, in.uleb());
            case DW_CFA_restore: return restore(operand);
            default: break;
        }
        switch (op) {
            case DW_CFA_nop: return true;
            case DW_CFA_advance_loc1: return advance(in.u8());
            case DW_CFA_advance_loc2: return advance(in.u16());
            case DW_CFA_advance_loc4: return advance(in.u32());
            case DW_CFA_offset_extended: {
                const std::uint64_t column = in.uleb();
                return save(column, in.uleb());
            }
            case DW_CFA_restore_extended: return restore(in.uleb());
            case DW_CFA_remember_state:
                if (depth_ == REMEMBERED_ROWS) return false;
                remembered_[depth_++] = row_;
                return true;
            case DW_CFA_restore_state:
                if (depth_ == 0) return false;
                row_ = remembered_[--depth_];
                return true;
            case DW_CFA_def_cfa:
                row_.cfa_register = in.uleb();
                row_.cfa_offset = static_cast<std::int64_t>(in.uleb());
                return true;
            case DW_CFA_def_cfa_register: row_.cfa_register = in.uleb(); return true;
            case DW_CFA_def_cfa_offset: row_.cfa_offset = static_cast<std::int64_t>(in.uleb()); return true;
            case DW_CFA_GNU_args_size: in.uleb(); return true;
            default: return false;
        }
    }

    // The next row starts delta code units on; past pc, the present row holds it.
    bool advance(std::uint64_t delta) {
        const std::uint64_t room = pc_ - location_;
        if (common_.code_alignment != 0 && delta > room / common_.code_alignment) {
            reached_ = true;
        } else {
            location_ += delta * common_.code_alignment;
        }
        return true;
    }
    SAVEDREGISTER* column(FRAMERULES& row, std::uint64_t number) const {
        if (number == common_.return_address_column) return &row.return_address;
        if (number == frame_pointer_) return &row.frame_pointer;
        return nullptr;  // a register the answer has no place for
    }
    bool save(std::uint64_t number, std::uint64_t factored) {
        if (SAVEDREGISTER* saved = column(row_, number)) {
            const auto alignment = static_cast<std::uint64_t>(common_.data_alignment);
            *saved = SAVEDREGISTER{true, static_cast<std::int64_t>(factored * alignment)};
        }
        return true;
    }
    bool restore(std::uint64_t number) {
        if (SAVEDREGISTER* saved = column(row_, number)) *saved = *column(initial_, number);
        return true;
    }

    const COMMON& common_;
    std::uint64_t location_;
    std::uint64_t pc_;
    std::uint64_t frame_pointer_;
    bool reached_ = false;
    FRAMERULES row_;
    FRAMERULES initial_;
    FRAMERULES remembered_[REMEMBERED_ROWS];
    int depth_ = 0;
};

}  // namespace

// Each step reads at least one byte: the walk over the entries and the run of
// one entry's instructions end with the section, and a common entry is read
// within its first HEADER_ROOM bytes.
bool frame_rules(const CALLFRAMES& frames, std::uint64_t pc, std::uint64_t frame_pointer, FRAMERULES& rules) {
    if (frames.address_size != 4 && frames.address_size != 8) return false;
    COMMON common;  // the last one read: an object's entries follow their own
    SECTIONREADER table(frames.section, 0);
    while (!table.at_end()) {
        bool dwarf64 = false;
        const std::size_t end = table.unit_end(dwarf64);
        // A 64-bit length, which no compiler writes here, gives no answer.
        if (table.bad() || dwarf64) return false;
        const std::size_t id_at = table.offset();
        SECTIONREADER entry(frames.section, id_at, end);
        table = SECTIONREADER(frames.section, end);
        // A length of 0 ends one object's entries; the linker may put another's behind it.
        if (end == id_at) continue;
        const std::uint64_t id = entry.u32();
        if (entry.bad()) return false;
        if (id == 0) continue;  // a common entry: read when an entry names it
        // The common entry lies that far before the field.
        if (id > id_at) return false;
        const auto common_at = static_cast<std::size_t>(id_at - id);
        if (common.offset != common_at && !read_common(frames, common_at, common)) return false;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        if (!read_address(entry, frames, common.address_encoding, start) ||
            !read_value(entry, frames, common.address_encoding & 0x0F, length))
            return false;
        if (pc < start || pc - start >= truncated(frames, length)) continue;
        if (common.augmented) entry.skip(entry.uleb());
        if (entry.bad()) return false;
        ROWS rows(common, start, pc, frame_pointer);
        if (!rows.run(SECTIONREADER(frames.section, common.instructions, common.end))) return false;
        rows.mark_initial();
        if (!rows.reached() && !rows.run(entry)) return false;
        return rows.answer(rules);
    }
    return false;
}

}  // namespace console::platform::dwarf
