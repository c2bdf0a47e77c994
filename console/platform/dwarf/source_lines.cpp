/*
 * Finds the source line and file of an address by reading the unit's line table afresh on each
 * call. line_at first has read_header decode the header, whose offsets and sizes everything after
 * it relies on; run_program then plays the line program and keeps one best row, and the row's file
 * number is looked up in the entry lists. Those lists have no index, so they are walked from the
 * front. Steps come from the unit's lookup, so a long program can end without a result.
 */
#include "console/platform/dwarf/source_lines.hpp"

#include "console/platform/dwarf/constants.hpp"

namespace console::platform::dwarf {

namespace {

// Version 5 tables describe their directory and file entries by a format.
struct ENTRYTABLE {
    std::size_t format = 0;  // offset of the (content, form) pairs
    std::uint8_t format_count = 0;
    std::size_t entries = 0;  // offset of the first entry
    std::uint64_t count = 0;
};

// Offsets count from the start of the line section, not of this table, so readers can be made from
// them directly.
struct HEADER {
    UNIT table;  // the unit, with the table's own offset size and address size
    std::size_t program = 0;
    std::size_t end = 0;
    std::uint8_t min_instruction_length = 1;
    std::int8_t line_base = 0;
    std::uint8_t line_range = 1;
    std::uint8_t opcode_base = 1;
    std::size_t opcode_lengths = 0;
    // Before version 5 only the entries offsets are filled: those lists end at an empty text and
    // count stays 0.
    ENTRYTABLE directories, files;
};

// One version 5 entry: its path and directory index. Leaves the reader behind it.
bool read_entry(const HEADER& header, const ENTRYTABLE& table, SECTIONREADER& reader, const char*& path,
                std::uint64_t& directory) {
    SECTIONREADER shape(header.table.sections().line, table.format);
    for (int i = 0; i < table.format_count; ++i) {
        const std::uint64_t content = shape.uleb();
        const std::uint64_t form = shape.uleb();
        ATTRIBUTE value;
        // Every value is read, wanted or not, since its form alone tells how many bytes to pass to
        // reach the next one.
        if (shape.bad() || !read_value(header.table, reader, form, value)) return false;
        if (content == DW_LNCT_path) path = attribute_text(header.table, value);
        if (content == DW_LNCT_directory_index) directory = value.value;
    }
    return true;
}

// Goes through the entries just to find where they end: the file table begins right behind the
// directory table, and the length of an entry depends on its contents.
bool read_table(const HEADER& header, SECTIONREADER& reader, ENTRYTABLE& table) {
    table.format_count = reader.u8();
    table.format = reader.offset();
    for (int i = 0; i < table.format_count; ++i) {
        reader.uleb();
        reader.uleb();
    }
    table.count = reader.uleb();
    table.entries = reader.offset();
    for (std::uint64_t e = 0; e < table.count; ++e) {
        const char* path = nullptr;
        std::uint64_t directory = 0;
        const std::size_t start = reader.offset();
        if (reader.bad() || !read_entry(header, table, reader, path, directory)) return false;
        if (reader.offset() == start) break;  // entries of no bytes: all alike, however many
    }
    return !reader.bad();
}

// The path of a version 5 entry.
bool entry_at(const HEADER& header, const ENTRYTABLE& table, std::uint64_t index, const char*& path,
              std::uint64_t& directory) {
    if (index >= table.count) return false;
    // Bounded by the program's start, so a damaged entry cannot draw bytes from the opcodes.
    SECTIONREADER reader(header.table.sections().line, table.entries, header.program);
    for (std::uint64_t e = 0; e <= index; ++e) {
        path = nullptr;
        const std::size_t start = reader.offset();
        if (!read_entry(header, table, reader, path, directory)) return false;
        if (reader.offset() == start) break;  // entries of no bytes: all alike
    }
    return path != nullptr;
}

// Before version 5: texts up to an empty one, each file with three numbers.
bool old_entry_at(const HEADER& header, const ENTRYTABLE& table, std::uint64_t index, bool files,
                  const char*& path, std::uint64_t& directory) {
    SECTIONREADER reader(header.table.sections().line, table.entries, header.program);
    for (std::uint64_t e = 0;; ++e) {
        path = reader.text();
        if (path == nullptr || *path == '\0') return false;
        if (files) {
            directory = reader.uleb();
            reader.uleb();
            reader.uleb();
        }
        if (reader.bad()) return false;
        if (e == index) return true;
    }
}

bool read_header(const UNIT& unit, HEADER& header) {
    header.table = unit;
    SECTIONREADER reader(unit.sections().line, 0);
    reader.skip(unit.line_offset);
    header.end = reader.unit_end(header.table.dwarf64);
    const std::uint16_t version = reader.u16();
    if (reader.bad() || version < 2 || version > 5) return false;
    // The table's version may differ from the unit's; forms and file numbers are read by the
    // table's own.
    header.table.version = version;
    if (version >= 5) {
        header.table.address_size = reader.u8();
        reader.u8();  // segment selector size
        if (header.table.address_size < 1 || header.table.address_size > 8) return false;
    }
    const std::uint64_t header_length = reader.offset_field(header.table.dwarf64);
    header.program = reader.offset() + header_length;
    // Subtracting keeps a huge length from slipping through by wrapping: with the reader at 0x40
    // and the end at 0x100, lengths up to 0xC0 pass.
    if (reader.bad() || header_length > header.end - reader.offset()) return false;
    reader = SECTIONREADER(unit.sections().line, reader.offset(), header.program);
    header.min_instruction_length = reader.u8();
    if (version >= 4) reader.u8();  // maximum operations per instruction
    reader.u8();                    // default is_stmt
    header.line_base = static_cast<std::int8_t>(reader.u8());
    header.line_range = reader.u8();
    header.opcode_base = reader.u8();
    header.opcode_lengths = reader.offset();
    // run_program divides by line_range, and a zero opcode_base would make the skip below
    // 4294967295 bytes.
    if (header.line_range == 0 || header.opcode_base == 0) return false;
    reader.skip(header.opcode_base - 1u);
    if (version >= 5) return read_table(header, reader, header.directories) && read_table(header, reader, header.files);
    header.directories.entries = reader.offset();
    while (const char* path = reader.text()) {
        if (*path == '\0') break;
    }
    header.files.entries = reader.offset();
    return !reader.bad();
}

// The defaults are the state every sequence starts from; end_sequence restores them.
struct ROW {
    std::uint64_t address = 0;
    std::uint64_t file = 1;
    std::uint64_t line = 1;  // unsigned, and wrapping as such on damaged tables
};

// Runs the line program for the last row at the highest address not above
// the target, among the sequences that hold the target: a row of a sequence
// that ends below the target belongs to other code. The end of a sequence is
// no row: the address behind it belongs to the last row before it.
bool run_program(const HEADER& header, std::uint64_t target, ROW& best) {
    SECTIONREADER program(header.table.sections().line, header.program, header.end);
    const SECTION line_section = header.table.sections().line;
    const std::uint64_t step = header.min_instruction_length;
    ROW row;
    bool found = false;
    ROW in_sequence;  // the best row of the sequence being run
    bool in_sequence_found = false;
    auto emit = [&] {
        // With >= a later row at the same address replaces the earlier. For target 0x1010 and rows
        // at 0x1000, 0x1008, 0x1008 and 0x1020, the second 0x1008 stays.
        if (row.address <= target && (!in_sequence_found || row.address >= in_sequence.address)) {
            in_sequence = row;
            in_sequence_found = true;
        }
    };
    auto end_sequence = [&] {
        // row.address is the sequence's end here. For target 0x2010 a sequence from 0x1000 to
        // 0x1100 is dropped, though its rows lie below the target, and one from 0x2000 to 0x2080
        // is taken.
        if (in_sequence_found && target <= row.address && (!found || in_sequence.address >= best.address)) {
            best = in_sequence;
            found = true;
        }
        in_sequence_found = false;
        row = ROW{};
    };
    while (!program.at_end()) {
        if (!header.table.lookup->take_step()) return false;
        const std::uint8_t opcode = program.u8();
        if (opcode >= header.opcode_base) {
            // With opcode_base 13, line_base -5, line_range 14 and step 1, opcode 75 gives
            // adjusted 62: the address grows by 62 / 14 = 4 and the line by -5 + 62 % 14 = 1.
            const unsigned adjusted = opcode - header.opcode_base;
            row.address += adjusted / header.line_range * step;
            row.line += static_cast<std::uint64_t>(header.line_base + static_cast<int>(adjusted % header.line_range));
            emit();
            continue;
        }
        switch (opcode) {
        case 0: {  // extended
            const std::uint64_t length = program.uleb();
            const std::size_t start = program.offset();
            if (length == 0) break;
            const std::uint8_t extended = program.u8();
            if (extended == DW_LNE_end_sequence) {
                end_sequence();
            } else if (extended == DW_LNE_set_address) {
                row.address = program.fixed(header.table.address_size);
            }
            // The length counts the opcode byte and its operand. Without this test the subtraction
            // below could wrap; it also passes over extended opcodes not handled here.
            if (program.offset() > start + length) return false;
            program.skip(start + length - program.offset());
            break;
        }
        case DW_LNS_copy: emit(); break;
        case DW_LNS_advance_pc: row.address += program.uleb() * step; break;
        case DW_LNS_advance_line: row.line += static_cast<std::uint64_t>(program.sleb()); break;
        case DW_LNS_set_file: row.file = program.uleb(); break;
        // The address advance of special opcode 255, without its line change or row: (255 - 13) /
        // 14 = 17 steps with the numbers above.
        case DW_LNS_const_add_pc: row.address += (255u - header.opcode_base) / header.line_range * step; break;
        case DW_LNS_fixed_advance_pc: row.address += program.u16(); break;
        // Opcodes that change neither address, file nor line here: the header says how many
        // operands to pass, opcode 5 having its count at opcode_lengths + 4.
        default: {
            SECTIONREADER lengths(line_section, header.opcode_lengths + opcode - 1u);
            for (std::uint8_t n = lengths.u8(); n > 0; --n) program.uleb();
            break;
        }
        }
    }
    return found && !program.bad();
}

}  // namespace

bool line_at(const UNIT& unit, std::uint64_t address, SOURCELINE& found) {
    found = SOURCELINE{};
    if (!unit.has_lines) return false;
    HEADER header;
    ROW row;
    if (!read_header(unit, header) || !run_program(header, address, row)) return false;
    // A line moved below zero has wrapped to a huge number and becomes 0, as does one too large
    // for int.
    found.line = row.line <= 0x7FFFFFFF ? static_cast<int>(row.line) : 0;
    const char* file = nullptr;
    const char* directory = nullptr;
    std::uint64_t index = 0;
    // Version 5 numbers files and directories from 0. Older tables number both from 1, so number 1
    // is entry 0 of the list, and directory 0 means the unit's own.
    if (header.table.version >= 5) {
        std::uint64_t unused = 0;
        if (entry_at(header, header.files, row.file, file, index))
            entry_at(header, header.directories, index, directory, unused);
    } else if (row.file > 0 && old_entry_at(header, header.files, row.file - 1, true, file, index)) {
        if (index == 0) {
            directory = unit.directory;
        } else {
            std::uint64_t unused = 0;
            old_entry_at(header, header.directories, index - 1, false, directory, unused);
        }
    }
    found.file = file;
    found.directory = file != nullptr && file[0] != '/' ? directory : nullptr;
    return true;
}

}  // namespace console::platform::dwarf
