// Finding the debug sections in a PE file built here byte by byte, as 32-
// and 64-bit images: names of eight letters and long names from the string
// table, sections whose raw data is padded past their end or cut short of
// it. A damaged file is refused and never read outside: each is given alone
// in a heap block of its own size, so that AddressSanitizer sees a read past
// its end. On Windows, the program's own file too.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/pe_sections.hpp"

#ifdef _WIN32
#include <cstdio>

#include "console/platform/windows/own_path.hpp"
#endif

namespace {

using console::platform::dwarf::DEBUGSECTIONS;
using console::platform::dwarf::pe_debug_sections;
using console::platform::dwarf::SECTION;

using BYTES = std::vector<std::uint8_t>;

void put(BYTES& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

enum SECTIONINDEX { TEXT, INFO, ABBREV, LINE, RDATA, SECTIONCOUNT };

struct SECTIONSHAPE {
    const char* name;         // as in the string table when longer than 8
    std::uint32_t virtual_size;
    std::uint32_t raw_size;  // a multiple of the file alignment
    std::uint8_t fill;
};

constexpr std::uint32_t FILE_ALIGNMENT = 0x200;

// .debug_info's raw data is padded far past its end; .debug_abbrev is longer
// in memory than in the file; .debug_line, as in a file that is no image,
// gives no virtual size.
constexpr SECTIONSHAPE shapes[SECTIONCOUNT] = {
    {".text", 0x180, 0x200, 0xC3},
    {".debug_info", 0x48, 0x400, 0x11},
    {".debug_abbrev", 0x2A0, 0x200, 0x22},
    {".debug_line", 0, 0x200, 0x33},
    {".rdata$zzz", 0x10, 0x200, 0x44},
};

constexpr std::uint32_t NEW_HEADER = 0x80;  // behind the DOS header and a stub
constexpr std::uint32_t SYMBOLS = 3;

// The DOS header, the PE headers, the section table, each section's raw
// data, then three symbols and the string table at the very end.
struct PEFILE {
    BYTES bytes;
    bool plus;  // PE32+, else PE32
    std::size_t table_at = 0;
    std::size_t raw_at[SECTIONCOUNT] = {};
    std::size_t strings_at = 0;
    std::uint32_t name_offset[SECTIONCOUNT] = {};

    explicit PEFILE(bool pe32_plus) : plus(pe32_plus) {
        const std::uint16_t optional_size = plus ? 240 : 224;
        table_at = NEW_HEADER + 4 + 20 + optional_size;
        std::size_t at = (table_at + SECTIONCOUNT * 40 + FILE_ALIGNMENT - 1) / FILE_ALIGNMENT * FILE_ALIGNMENT;
        for (int i = 0; i < SECTIONCOUNT; ++i) {
            raw_at[i] = at;
            at += shapes[i].raw_size;
        }
        const std::size_t symbols_at = at;
        strings_at = symbols_at + SYMBOLS * 18;
        // The string table: its size, then the long names.
        std::string strings(4, '\0');
        for (int i = 0; i < SECTIONCOUNT; ++i) {
            if (std::strlen(shapes[i].name) <= 8) continue;
            name_offset[i] = static_cast<std::uint32_t>(strings.size());
            strings += shapes[i].name;
            strings += '\0';
        }
        bytes.assign(strings_at + strings.size(), 0);
        std::memcpy(bytes.data() + strings_at, strings.data(), strings.size());
        put(bytes, strings_at, strings.size(), 4);

        bytes[0] = 'M';
        bytes[1] = 'Z';
        put(bytes, 0x3C, NEW_HEADER, 4);
        std::memcpy(bytes.data() + NEW_HEADER, "PE\0\0", 4);
        const std::size_t coff = NEW_HEADER + 4;
        put(bytes, coff, plus ? 0x8664 : 0x14C, 2);
        put(bytes, coff + 2, SECTIONCOUNT, 2);
        put(bytes, coff + 8, symbols_at, 4);
        put(bytes, coff + 12, SYMBOLS, 4);
        put(bytes, coff + 16, optional_size, 2);
        put(bytes, coff + 18, 0x0022, 2);
        const std::size_t optional = coff + 20;
        put(bytes, optional, plus ? 0x20B : 0x10B, 2);
        put(bytes, optional + 36, FILE_ALIGNMENT, 4);
        for (int i = 0; i < SECTIONCOUNT; ++i) {
            const std::size_t header = table_at + 40 * i;
            if (name_offset[i] == 0) {
                std::memcpy(bytes.data() + header, shapes[i].name, std::strlen(shapes[i].name));
            } else {
                set_name(static_cast<SECTIONINDEX>(i), "/" + std::to_string(name_offset[i]));
            }
            put(bytes, header + 8, shapes[i].virtual_size, 4);
            put(bytes, header + 12, 0x1000 * (i + 1), 4);
            put(bytes, header + 16, shapes[i].raw_size, 4);
            put(bytes, header + 20, raw_at[i], 4);
            std::memset(bytes.data() + raw_at[i], shapes[i].fill, shapes[i].raw_size);
        }
    }

    std::size_t header(SECTIONINDEX index) const { return table_at + 40 * index; }
    void set_name(SECTIONINDEX index, const std::string& name) {
        std::memset(bytes.data() + header(index), 0, 8);
        std::memcpy(bytes.data() + header(index), name.data(), name.size() < 8 ? name.size() : 8);
    }
    std::size_t coff() const { return NEW_HEADER + 4; }
};

// The file alone in a heap block of exactly its size.
struct BLOCK {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size;
    BLOCK(const BYTES& file, std::size_t length) : bytes(new std::uint8_t[length]), size(length) {
        std::memcpy(bytes.get(), file.data(), length);
    }
};

// Every byte of a section found, so that one lying past the block shows.
unsigned sum_of(const SECTION& section) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < section.size; ++i) sum += section.data[i];
    return sum;
}

// Where the sums of sections found go, so that their reads are made.
volatile unsigned read_back = 0;

class PeSections : public testing::TestWithParam<bool> {};

TEST_P(PeSections, FindsEachSectionUpToTheSmallerOfItsTwoSizes) {
    const PEFILE file(GetParam());
    const BLOCK block(file.bytes, file.bytes.size());
    DEBUGSECTIONS sections;
    ASSERT_TRUE(pe_debug_sections(block.bytes.get(), block.size, sections));
    const struct {
        const char* what;
        SECTION found;
        SECTIONINDEX index;
        std::size_t size;
    } expected[] = {
        {"info, padded in the file", sections.info, INFO, 0x48},
        {"abbrev, longer in memory", sections.abbrev, ABBREV, 0x200},
        {"line, of no virtual size", sections.line, LINE, 0x200},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(e.found.data, block.bytes.get() + file.raw_at[e.index]);
        EXPECT_EQ(e.found.size, e.size);
        EXPECT_EQ(sum_of(e.found), e.size * shapes[e.index].fill);
    }
    for (SECTION DEBUGSECTIONS::*absent : {&DEBUGSECTIONS::str, &DEBUGSECTIONS::line_str, &DEBUGSECTIONS::ranges,
                                           &DEBUGSECTIONS::rnglists, &DEBUGSECTIONS::addr,
                                           &DEBUGSECTIONS::str_offsets, &DEBUGSECTIONS::aranges})
        EXPECT_EQ((sections.*absent).size, 0u);
}

// Without .debug_abbrev the information cannot be read; .debug_line alone,
// without .debug_info, neither.
TEST_P(PeSections, WantsBothInfoAndAbbreviations) {
    for (const SECTIONINDEX renamed : {INFO, ABBREV}) {
        PEFILE file(GetParam());
        // A name of eight letters that is none of the debug sections'.
        file.set_name(renamed, ".debug_x");
        const BLOCK block(file.bytes, file.bytes.size());
        DEBUGSECTIONS sections;
        EXPECT_FALSE(pe_debug_sections(block.bytes.get(), block.size, sections)) << shapes[renamed].name;
        EXPECT_EQ(sections.line.size, 0x200u) << "the rest is still found";
    }
}

struct DAMAGE {
    const char* what;
    void (*damage)(PEFILE&);
    std::size_t cut;  // bytes taken off the file's end
};

void set_coff(PEFILE& f, std::size_t field, std::uint64_t value, int count) {
    put(f.bytes, f.coff() + field, value, count);
}
void set_section(PEFILE& f, SECTIONINDEX index, std::size_t field, std::uint64_t value) {
    put(f.bytes, f.header(index) + field, value, 4);
}

const DAMAGE damages[] = {
    {"no MZ", [](PEFILE& f) { f.bytes[1] = 'X'; }, 0},
    {"cut inside the DOS header", [](PEFILE& f) { f.bytes.resize(0x3F); }, 0},
    {"e_lfanew past the end", [](PEFILE& f) { put(f.bytes, 0x3C, f.bytes.size() - 2, 4); }, 0},
    {"e_lfanew where the COFF header is cut",
     [](PEFILE& f) {
         const std::size_t at = f.bytes.size() - 20;
         std::memcpy(f.bytes.data() + at, "PE\0\0", 4);
         put(f.bytes, 0x3C, at, 4);
     },
     0},
    {"e_lfanew negative", [](PEFILE& f) { put(f.bytes, 0x3C, 0xFFFFFFF0u, 4); }, 0},
    {"no PE signature", [](PEFILE& f) { f.bytes[NEW_HEADER + 2] = 'X'; }, 0},
    {"an optional header of a ROM image", [](PEFILE& f) { put(f.bytes, f.coff() + 20, 0x107, 2); }, 0},
    {"no optional header", [](PEFILE& f) { set_coff(f, 16, 0, 2); }, 0},
    {"the optional header past the end", [](PEFILE& f) { set_coff(f, 16, 0xFFFF, 2); f.bytes.resize(0x1000); }, 0},
    {"the section table cut by a byte",
     [](PEFILE& f) { f.bytes.resize(f.table_at + SECTIONCOUNT * 40 - 1); }, 0},
    {"the section table counted past the end",
     [](PEFILE& f) { set_coff(f, 2, (f.bytes.size() - f.table_at) / 40 + 1, 2); }, 0},
    {".debug_info's raw data a byte past the end",
     [](PEFILE& f) {
         set_section(f, INFO, 20, f.bytes.size() - 0x40);
         set_section(f, INFO, 16, 0x41);
         set_section(f, INFO, 8, 0x41);
     },
     0},
    {".debug_info's raw data padded past the end, its virtual size inside",
     [](PEFILE& f) {
         set_section(f, INFO, 20, f.bytes.size() - 0x40);
         set_section(f, INFO, 16, 0x200);
         set_section(f, INFO, 8, 0x10);
     },
     0},
    {".debug_line's raw data from past the end", [](PEFILE& f) { set_section(f, LINE, 20, f.bytes.size() + 1); }, 0},
    {".debug_abbrev's raw data past 2^32, back at the start",
     [](PEFILE& f) { set_section(f, ABBREV, 20, 0xFFFFFF00u); }, 0},
    {"the string table cut by a byte", [](PEFILE&) {}, 1},
    {"the string table's size field past the end",
     [](PEFILE& f) { set_coff(f, 12, SYMBOLS + (f.bytes.size() - f.strings_at - 2) / 18 + 1, 4); }, 0},
    {"the string table's size one more than is left",
     [](PEFILE& f) { put(f.bytes, f.strings_at, f.bytes.size() - f.strings_at + 1, 4); }, 0},
    {"the string table shorter than its size field", [](PEFILE& f) { put(f.bytes, f.strings_at, 3, 4); }, 0},
    {"the string table past 2^32 symbols", [](PEFILE& f) { set_coff(f, 12, 0xFFFFFFFFu, 4); }, 0},
    {"long names without a string table", [](PEFILE& f) { set_coff(f, 8, 0, 4); set_coff(f, 12, 0, 4); }, 0},
    {"a long name's text without its end",
     [](PEFILE& f) {
         f.bytes.pop_back();
         put(f.bytes, f.strings_at, f.bytes.size() - f.strings_at, 4);
     },
     0},
    {"/n past the string table", [](PEFILE& f) { f.set_name(LINE, "/9999999"); }, 0},
    {"/n at the string table's end",
     [](PEFILE& f) { f.set_name(LINE, "/" + std::to_string(f.bytes.size() - f.strings_at)); }, 0},
    {"/n inside the size field", [](PEFILE& f) { f.set_name(LINE, "/1"); }, 0},
    {"/ without digits", [](PEFILE& f) { f.set_name(LINE, "/"); }, 0},
    {"/n not decimal", [](PEFILE& f) { f.set_name(LINE, "/1a"); }, 0},
    {"/n with a sign", [](PEFILE& f) { f.set_name(LINE, "/+4"); }, 0},
    {"a base-64 offset", [](PEFILE& f) { f.set_name(LINE, "//AAAAAE"); }, 0},
};

TEST_P(PeSections, RefusesADamagedFile) {
    for (const DAMAGE& d : damages) {
        PEFILE file(GetParam());
        d.damage(file);
        const std::size_t size = file.bytes.size() - d.cut;
        // Alone in its heap block; then with the bytes cut off, and more,
        // still behind it, where a read past the end would find them intact.
        BYTES followed = file.bytes;
        followed.resize(followed.size() + 64);
        const BLOCK alone(file.bytes, size);
        for (const std::uint8_t* bytes : {static_cast<const std::uint8_t*>(alone.bytes.get()),
                                          static_cast<const std::uint8_t*>(followed.data())}) {
            SCOPED_TRACE(testing::Message() << d.what << (bytes == followed.data() ? ", followed" : ", alone"));
            DEBUGSECTIONS sections;
            EXPECT_FALSE(pe_debug_sections(bytes, size, sections));
            // What the lookup would read of whatever was found; kept, so
            // that the reads are made.
            for (const auto& named : console::platform::dwarf::debug_section_names)
                read_back = read_back + sum_of(sections.*named.section);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PeSections, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "pe32plus" : "pe32"; });

#ifdef _WIN32
// The program's own file, as the linker wrote it: DWARF units behind the
// sections found, and the sections inside the file.
TEST(OwnFile, HoldsTheDebugSections) {
    std::FILE* stream = _wfopen(console::platform::own_wide_path(), L"rb");
    ASSERT_NE(stream, nullptr);
    BYTES bytes;
    std::uint8_t chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(stream);
    const BLOCK block(bytes, bytes.size());
    DEBUGSECTIONS sections;
    ASSERT_TRUE(pe_debug_sections(block.bytes.get(), block.size, sections));
    for (const auto& named : console::platform::dwarf::debug_section_names) {
        const SECTION& section = sections.*named.section;
        if (section.size == 0) continue;
        EXPECT_GE(section.data, block.bytes.get()) << named.name;
        EXPECT_LE(section.data + section.size, block.bytes.get() + block.size) << named.name;
    }
    EXPECT_GT(sections.line.size, 0u);
    EXPECT_GT(sections.str.size, 0u);
    // The first unit: its length within the section, a DWARF version.
    ASSERT_GE(sections.info.size, 11u);
    std::uint32_t length = 0;
    std::uint16_t version = 0;
    std::memcpy(&length, sections.info.data, 4);
    std::memcpy(&version, sections.info.data + 4, 2);
    EXPECT_LE(length, sections.info.size - 4);
    EXPECT_GE(version, 2);
    EXPECT_LE(version, 5);
}
#endif

}  // namespace
