#include "console/platform/dwarf/pe_sections.hpp"

namespace console::platform::dwarf {

namespace {

constexpr std::uint64_t DOS_HEADER = 0x40;
constexpr std::uint64_t NEW_HEADER_AT = 0x3C;  // e_lfanew
constexpr std::uint64_t COFF_HEADER = 20;
constexpr std::uint64_t SECTION_HEADER = 40;
constexpr std::uint64_t SYMBOL = 18;
constexpr std::uint16_t PE32 = 0x10B;
constexpr std::uint16_t PE32_PLUS = 0x20B;
// A section's name in its header; a longer one is "/" and its offset in the
// string table, in decimal.
constexpr int SHORT_NAME = 8;

bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

std::uint32_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The COFF string table, found on the first long name: its offsets count
// from the start of its own size field.
class STRINGTABLE {
public:
    STRINGTABLE(const std::uint8_t* file, std::size_t size, std::uint64_t at) : file_(file), size_(size), at_(at) {}

    // The name at the offset; null when the table or the name is damaged.
    const char* name_at(std::uint64_t offset) {
        if (!found_ && !find()) return nullptr;
        if (offset < SIZE_FIELD) return nullptr;
        return text_at(table_, offset);
    }

private:
    static constexpr std::uint64_t SIZE_FIELD = 4;

    bool find() {
        if (at_ == 0 || !fits(at_, SIZE_FIELD, size_)) return false;
        const std::uint32_t length = little_endian(file_ + at_, SIZE_FIELD);
        if (length < SIZE_FIELD || !fits(at_, length, size_)) return false;
        table_ = SECTION{file_ + at_, length};
        found_ = true;
        return true;
    }

    const std::uint8_t* file_;
    std::size_t size_;
    std::uint64_t at_;
    SECTION table_{};
    bool found_ = false;
};

// The section's name, as its header spells it or from the string table;
// null when it cannot be had. short_name holds a name of eight letters
// with its end added.
const char* section_name(const std::uint8_t* header, STRINGTABLE& strings, char (&short_name)[SHORT_NAME + 1]) {
    int length = 0;
    while (length < SHORT_NAME && header[length] != 0) {
        short_name[length] = static_cast<char>(header[length]);
        ++length;
    }
    short_name[length] = '\0';
    if (short_name[0] != '/') return short_name;
    if (length == 1) return nullptr;
    std::uint64_t offset = 0;
    for (int i = 1; i < length; ++i) {
        if (short_name[i] < '0' || short_name[i] > '9') return nullptr;
        offset = offset * 10 + static_cast<std::uint64_t>(short_name[i] - '0');
    }
    return strings.name_at(offset);
}

}  // namespace

bool pe_debug_sections(const std::uint8_t* file, std::size_t size, DEBUGSECTIONS& sections) {
    sections = DEBUGSECTIONS{};
    if (size < DOS_HEADER || file[0] != 'M' || file[1] != 'Z') return false;
    const std::uint64_t pe = little_endian(file + NEW_HEADER_AT, 4);
    if (!fits(pe, 4 + COFF_HEADER, size)) return false;
    const std::uint8_t* const signature = file + pe;
    if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) return false;
    const std::uint8_t* const coff = signature + 4;
    const std::uint64_t section_count = little_endian(coff + 2, 2);
    const std::uint64_t symbols_at = little_endian(coff + 8, 4);
    const std::uint64_t symbol_count = little_endian(coff + 12, 4);
    const std::uint64_t optional_size = little_endian(coff + 16, 2);
    // The optional header says 32- or 64-bit; either lays out its sections alike.
    const std::uint64_t optional_at = pe + 4 + COFF_HEADER;
    if (optional_size < 2 || !fits(optional_at, optional_size, size)) return false;
    const std::uint32_t magic = little_endian(file + optional_at, 2);
    if (magic != PE32 && magic != PE32_PLUS) return false;
    const std::uint64_t table_at = optional_at + optional_size;
    if (!fits(table_at, section_count * SECTION_HEADER, size)) return false;
    // Stripped images have no symbols and no string table.
    STRINGTABLE strings(file, size, symbols_at == 0 ? 0 : symbols_at + symbol_count * SYMBOL);
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const std::uint8_t* const header = file + table_at + i * SECTION_HEADER;
        char short_name[SHORT_NAME + 1];
        const char* const name = section_name(header, strings, short_name);
        if (name == nullptr) return false;
        const auto wanted = debug_section_named(name);
        if (wanted == nullptr) continue;
        const std::uint32_t virtual_size = little_endian(header + 8, 4);
        const std::uint32_t raw_size = little_endian(header + 16, 4);
        const std::uint32_t raw_at = little_endian(header + 20, 4);
        if (!fits(raw_at, raw_size, size)) return false;
        // The raw data is padded to the file's alignment; the section itself
        // ends at its virtual size. Files that are no image give none.
        const std::uint32_t length = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
        sections.*wanted = SECTION{file + raw_at, length};
    }
    return sections.info.size != 0 && sections.abbrev.size != 0;
}

}  // namespace console::platform::dwarf
