// The build id and the .gnu_debuglink of ELF files of either class built
// here byte by byte: read where they are whole, refused where a note or the
// name runs past its section or the file, or the name would lead out of the
// folder it is looked for in. The section under test is the file's last
// bytes, each file alone in a heap block of its own size, and once more with
// bytes behind it that a read past the end would take for the rest of the
// note or name.
#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/linux/crc32.hpp"
#include "console/platform/linux/debug_links.hpp"
#include "elf_header.hpp"

namespace {

using console::platform::BUILDID;
using console::platform::DEBUGLINK;
using console::platform::elf_build_id;
using console::platform::elf_debuglink;
using elf_header::SECTIONHEADER;
using elf_header::WIDTH;

using BYTES = std::vector<std::uint8_t>;

// Copies by length, so NULs inside the text are kept as bytes.
BYTES bytes_of(const std::string& text) { return BYTES(text.begin(), text.end()); }

// One section to put in an ELFFILE. The bytes give the header's size even for SHT_NOBITS, where
// they are left out of the file.
struct SECTIONSPEC {
    std::string name;
    std::uint32_t type;
    std::uint64_t alignment;
    BYTES bytes;
};

// The header, the section-header table, the names table, then the sections'
// bytes in their order: the last section ends the file.
struct ELFFILE {
    WIDTH width;
    BYTES bytes;
    // Offsets and not pointers, because append() can move the buffer when it grows.
    std::vector<std::size_t> headers;  // each section's header offset, by index

    // Sections keep their order but are shifted by one: sections[i] gets header i + 1, behind the
    // null section. The names table takes the last header, count - 1, though its bytes come before
    // those of the sections. With one section given, count is 3: null at 0, the section at 1, the
    // names at 2.
    ELFFILE(const std::vector<SECTIONSPEC>& sections, WIDTH width) : width(width) {
        // The leading NUL makes name offset 0 the empty name, which the zeroed null section refers
        // to. With the single section ".gnu_debuglink", its name is then at 1 and ".shstrtab" at
        // 16.
        std::string names(1, '\0');
        std::vector<std::size_t> name_at;
        for (const SECTIONSPEC& s : sections) {
            name_at.push_back(names.size());
            names += s.name + '\0';
        }
        const std::size_t names_name = names.size();
        names += std::string(".shstrtab") + '\0';
        const std::size_t count = sections.size() + 2;  // the null section and the names table
        const std::size_t table = elf_header::file_header_size(width);
        const std::size_t entry = elf_header::section_header_size(width);
        // Room for all headers is made before any contents are appended, so the offsets append()
        // returns are final. The new bytes are zero, and header 0 is never written afterwards:
        // that makes it the null section.
        bytes.resize(table + count * entry);
        for (std::size_t i = 0; i < count; ++i) headers.push_back(table + i * entry);
        elf_header::put_file_header(bytes, width, count, table);

        // append() runs while the arguments are evaluated, so the buffer has already grown when
        // set_header writes into it.
        set_header(count - 1, section_header(names_name, SHT_STRTAB, 1, append(bytes_of(names)), names.size()));
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const SECTIONSPEC& s = sections[i];
            // A SHT_NOBITS section occupies nothing in the file. Its header still claims the full
            // size, at offset 0, so a reader that ignored the type would take the ELF header's own
            // bytes for contents.
            const std::size_t at = s.type == SHT_NOBITS ? 0 : append(s.bytes);
            set_header(i + 1, section_header(name_at[i], s.type, s.alignment, at, s.bytes.size()));
        }
    }

    static SECTIONHEADER section_header(std::size_t name, std::uint32_t type, std::uint64_t alignment,
                                        std::size_t offset, std::size_t size) {
        return {.name = static_cast<std::uint32_t>(name), .type = type, .offset = offset, .size = size,
                .alignment = alignment};
    }
    // Returns where the data begins, which is the end of the file before the insertion. No
    // alignment padding is put in: a section's alignment is only recorded in its header.
    std::size_t append(const BYTES& data) {
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    // Decodes a copy; a change to it reaches the file only through set_header.
    SECTIONHEADER header(std::size_t index) const { return elf_header::section_header(bytes, width, headers[index]); }
    void set_header(std::size_t index, const SECTIONHEADER& section) {
        elf_header::set_section_header(bytes, width, headers[index], section);
    }
};

// A note: its three sizes, the owner with its NUL, the descriptor, each
// padded to the alignment.
BYTES note(const std::string& owner, std::uint32_t type, const BYTES& descriptor, std::size_t alignment = 4) {
    BYTES out;
    // Least significant byte first, in files of either class.
    auto word = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto pad = [&] {
        while (out.size() % alignment != 0) out.push_back(0);
    };
    // The owner's size counts its NUL, and both sizes are written without the padding that
    // follows.
    word(static_cast<std::uint32_t>(owner.size() + 1));
    word(static_cast<std::uint32_t>(descriptor.size()));
    word(type);
    out.insert(out.end(), owner.begin(), owner.end());
    out.push_back(0);
    pad();
    out.insert(out.end(), descriptor.begin(), descriptor.end());
    pad();
    return out;
}

// A note whose sizes say what they like, before the bytes given.
BYTES note_header(std::uint32_t owner_size, std::uint32_t descriptor_size, std::uint32_t type, const BYTES& rest) {
    BYTES out;
    for (std::uint32_t value : {owner_size, descriptor_size, type})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

BYTES joined(std::initializer_list<BYTES> parts) {
    BYTES out;
    for (const BYTES& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Neighbouring bytes differ, so an id read from the wrong offset or cut short cannot compare
// equal. Values wrap past 0xFF.
BYTES counting(std::size_t count, std::uint8_t first = 0xA0) {
    BYTES out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

const BYTES ID = counting(20);
// Four bytes: the NUL is added separately because a string made from a plain literal ends before
// it.
const BYTES GNU = bytes_of(std::string("GNU") + '\0');
const BYTES ABI_TAG = {0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

SECTIONSPEC build_id_section(const BYTES& notes, std::uint64_t alignment = 4) {
    return {".note.gnu.build-id", SHT_NOTE, alignment, notes};
}

// Both ways a file is handed over: alone in its block, and with bytes behind
// it in the block that are no part of it.
template <typename READ>
void each_block(const ELFFILE& file, const BYTES& behind, READ read) {
    // The callback receives the file's own size in both rounds, not the block's. Alone, a read
    // past the end leaves the heap block, where a memory checker can catch it; followed, the same
    // read succeeds and shows up as a wrong answer, provided the bytes behind complete the damaged
    // field.
    BYTES alone = file.bytes;
    alone.shrink_to_fit();
    BYTES followed = file.bytes;
    followed.insert(followed.end(), behind.begin(), behind.end());
    for (const BYTES* block : {&alone, &followed}) {
        SCOPED_TRACE(block == &alone ? "alone" : "followed");
        read(BYTES(block->begin(), block->end()), file.bytes.size());
    }
}

// The first section's length one byte past the file's end.
void section_one_byte_longer(ELFFILE& file) {
    // Index 1 is the first section given, as 0 is the null section. The size goes past the file's
    // end only if that section is also the last one.
    SECTIONHEADER section = file.header(1);
    section.size += 1;
    file.set_header(1, section);
}

// One file and the id expected from it. The bytes behind are no part of the file, and damage,
// where set, alters the finished file before it is copied into blocks.
struct BUILDIDCASE {
    const char* what;
    std::vector<SECTIONSPEC> sections;
    BYTES expected;  // empty: none
    BYTES behind = {};
    void (*damage)(ELFFILE&) = nullptr;
};

// The parameter is the ELF class, so the whole table runs once per class.
class BuildId : public testing::TestWithParam<WIDTH> {};

TEST_P(BuildId, ReadFromTheNoteWhereItIsWhole) {
    const BYTES long_id = counting(64, 0x10);
    // The refused notes are mostly one detail away from a good one. An owner size of 3 leaves the
    // layout of a whole note, since padding brings it to 4 anyway. A descriptor size of 21 needs
    // 12 + 4 + 21 = 37 bytes where the section has 36. An owner size of 0xFFFFFFFD rounded up to a
    // multiple of 4 is 0 in 32 bits, so the note would then seem to fit.
    const BUILDIDCASE cases[] = {
        {"the note alone", {build_id_section(note("GNU", NT_GNU_BUILD_ID, ID))}, ID},
        {"an MD5-sized id", {build_id_section(note("GNU", NT_GNU_BUILD_ID, counting(16)))}, counting(16)},
        {"the longest id kept", {build_id_section(note("GNU", NT_GNU_BUILD_ID, long_id))}, long_id},
        {"an id of 3 bytes, padded", {build_id_section(note("GNU", NT_GNU_BUILD_ID, counting(3)))}, counting(3)},
        {"behind an ABI tag in the same section",
         {build_id_section(joined({note("GNU", NT_GNU_ABI_TAG, ABI_TAG), note("GNU", NT_GNU_BUILD_ID, ID)}))},
         ID},
        {"behind a note whose owner is no multiple of 4",
         {build_id_section(joined({note("Linux", 1, counting(5)), note("GNU", NT_GNU_BUILD_ID, ID)}))},
         ID},
        // Padded to 8: read with a padding of 4, the next note would start
        // four bytes early, in the padding.
        {"behind a note padded to 8 in a section aligned to 8",
         {build_id_section(
              joined({note("GNU", NT_GNU_PROPERTY_TYPE_0, counting(12), 8), note("GNU", NT_GNU_BUILD_ID, ID, 8)}),
              8)},
         ID},
        {"in the second note section",
         {{".note.ABI-tag", SHT_NOTE, 4, note("GNU", NT_GNU_ABI_TAG, ABI_TAG)},
          build_id_section(note("GNU", NT_GNU_BUILD_ID, ID))},
         ID},
        {"in a note section of another name",
         {{".note", SHT_NOTE, 4, note("GNU", NT_GNU_BUILD_ID, ID)}, {".debug_info", SHT_PROGBITS, 1, counting(8)}},
         ID},
        {"none: no note section", {{".debug_info", SHT_PROGBITS, 1, counting(8)}}, {}},
        {"none: a build-id note in a section that is no note section",
         {{".note.gnu.build-id", SHT_PROGBITS, 4, note("GNU", NT_GNU_BUILD_ID, ID)}},
         {}},
        {"none: only an ABI tag", {build_id_section(note("GNU", NT_GNU_ABI_TAG, ABI_TAG))}, {}},
        {"none: another owner", {build_id_section(note("GNX", NT_GNU_BUILD_ID, ID))}, {}},
        {"none: the owner without its NUL",
         {build_id_section(note_header(3, 20, NT_GNU_BUILD_ID, joined({bytes_of("GNU"), BYTES{0}, ID})))},
         {}},
        {"none: an empty id", {build_id_section(note("GNU", NT_GNU_BUILD_ID, {}))}, {}},
        {"none: an id too long to keep", {build_id_section(note("GNU", NT_GNU_BUILD_ID, counting(65)))}, {}},
        {"none: a note section with no bytes", {{".note.gnu.build-id", SHT_NOBITS, 4, counting(36)}}, {}},
        {"none: the section shorter than a note's sizes",
         {build_id_section(BYTES{4, 0, 0, 0, 20, 0, 0, 0})},
         {},
         BYTES{3, 0, 0, 0, 'G', 'N', 'U', 0}},
        {"none: the id one byte past the section",
         {build_id_section(note_header(4, 21, NT_GNU_BUILD_ID, joined({GNU, ID})))},
         {},
         BYTES(4, 0x77)},
        {"none: the owner past the section",
         {build_id_section(note_header(4, 0, NT_GNU_BUILD_ID, bytes_of("GN")))},
         {},
         bytes_of(std::string("U") + '\0')},
        {"none: sizes whose sum wraps",
         {build_id_section(note_header(0xFFFFFFFDu, 20, NT_GNU_BUILD_ID, joined({GNU, ID})))},
         {}},
        {"none: an id past a first note that runs past the section",
         {build_id_section(joined({note_header(4, 0x100, NT_GNU_ABI_TAG, GNU), note("GNU", NT_GNU_BUILD_ID, ID)}))},
         {}},
        {"none: the note section one byte longer than the file",
         {build_id_section(note("GNU", NT_GNU_BUILD_ID, ID))},
         {},
         BYTES(8, 0),
         section_one_byte_longer},
    };
    for (const BUILDIDCASE& c : cases) {
        SCOPED_TRACE(c.what);
        ELFFILE file(c.sections, GetParam());
        if (c.damage != nullptr) c.damage(file);
        // The block is a temporary that lives only for this call, so the result has to be examined
        // inside the lambda.
        each_block(file, c.behind, [&](const BYTES& block, std::size_t size) {
            BUILDID id;
            const bool found = elf_build_id(block.data(), size, id);
            // An empty expectation means that no id may be reported, so a note with an empty id
            // counts as not found.
            EXPECT_EQ(found, !c.expected.empty());
            if (found) {
                EXPECT_EQ(BYTES(id.bytes, id.bytes + id.size), c.expected);
            }
        });
    }
}

// The section as objcopy writes it: the name, its NUL, padding to 4, the CRC.
SECTIONSPEC debuglink_section(const std::string& bytes) {
    return {".gnu_debuglink", SHT_PROGBITS, 4, bytes_of(bytes)};
}

// Stored least significant byte first, and expected back as that number in both classes.
const std::string CRC = "\x78\x56\x34\x12";  // 0x12345678

// The expected name is a borrowed pointer: whatever it points to must outlive the table.
struct DEBUGLINKCASE {
    const char* what;
    std::vector<SECTIONSPEC> sections;
    const char* expected;  // null: none
    BYTES behind = {};
    void (*damage)(ELFFILE&) = nullptr;
};

class Debuglink : public testing::TestWithParam<WIDTH> {};

TEST_P(Debuglink, ReadWhereTheNameIsAPlainFileName) {
    using namespace std::string_literals;
    // Declared before the table, which keeps its c_str(). With its NUL it fills 256 bytes, a
    // multiple of 4, so the CRC follows without padding; one letter more is refused.
    const std::string longest(255, 'n');
    // The CRC is looked for at the first multiple of 4 behind the NUL. "abcd" and its NUL take 5
    // bytes, so it is at 8; "abcde" takes 6, so it would be at 8 to 12, but that section ends at
    // 10 with the CRC at 6. The s suffix keeps the NULs inside a literal.
    const DEBUGLINKCASE cases[] = {
        {"a name of 18 letters", {debuglink_section("cijfermenger.debug\0\0"s + CRC)}, "cijfermenger.debug"},
        {"a name of 3 letters, its NUL ending 4 bytes", {debuglink_section("abc\0"s + CRC)}, "abc"},
        {"a name of 4 letters, padded by 4", {debuglink_section("abcd\0\0\0\0"s + CRC)}, "abcd"},
        {"a name of 1 letter", {debuglink_section("a\0\0\0"s + CRC)}, "a"},
        {"a name that starts with a dot", {debuglink_section(".d\0\0"s + CRC)}, ".d"},
        {"the longest name kept", {debuglink_section(longest + "\0"s + CRC)}, longest.c_str()},
        {"beside other sections",
         {{".debug_info", SHT_PROGBITS, 1, counting(8)}, debuglink_section("x.debug\0"s + CRC)},
         "x.debug"},
        {"none: no such section", {{".debug_info", SHT_PROGBITS, 1, counting(8)}}, nullptr},
        {"none: a section with no bytes", {{".gnu_debuglink", SHT_NOBITS, 4, counting(12)}}, nullptr},
        {"none: an empty section", {debuglink_section("")}, nullptr},
        {"none: an empty name", {debuglink_section("\0\0\0\0"s + CRC)}, nullptr},
        {"none: the name without a NUL", {debuglink_section("abcdefgh")}, nullptr, bytes_of("\0\0\0\0"s + CRC)},
        {"none: no CRC behind the padding", {debuglink_section("abc\0")}, nullptr, bytes_of(CRC)},
        {"none: three bytes of the CRC", {debuglink_section("abc\0\x78\x56\x34"s)}, nullptr, BYTES{0x12}},
        {"none: the CRC within the padding", {debuglink_section("abcde\0\x78\x56\x34\x12"s)}, nullptr},
        {"none: a name too long to keep", {debuglink_section(longest + "n\0\0\0\0"s + CRC)}, nullptr},
        {"none: a name in a folder below", {debuglink_section("sub/x.debug\0"s + CRC)}, nullptr},
        {"none: a name in the folder above", {debuglink_section("../x.debug\0\0"s + CRC)}, nullptr},
        {"none: a path from the root", {debuglink_section("/etc/shadow\0"s + CRC)}, nullptr},
        {"none: a folder's own name", {debuglink_section(".\0\0\0"s + CRC)}, nullptr},
        {"none: the folder above's name", {debuglink_section("..\0\0"s + CRC)}, nullptr},
        {"none: the section one byte longer than the file",
         {debuglink_section("abc\0"s + CRC)},
         nullptr,
         BYTES(4, 0),
         section_one_byte_longer},
    };
    for (const DEBUGLINKCASE& c : cases) {
        SCOPED_TRACE(c.what);
        ELFFILE file(c.sections, GetParam());
        if (c.damage != nullptr) c.damage(file);
        each_block(file, c.behind, [&](const BYTES& block, std::size_t size) {
            DEBUGLINK link;
            const bool found = elf_debuglink(block.data(), size, link);
            EXPECT_EQ(found, c.expected != nullptr);
            // Both conditions are needed: a link found where none was expected has already failed
            // above, and there is no name to compare it with.
            if (found && c.expected != nullptr) {
                EXPECT_STREQ(link.name, c.expected);
                EXPECT_EQ(link.crc, 0x12345678u);
            }
        });
    }
}

TEST(DebugLinks, NoneInWhatIsNoElfFile) {
    // No bytes at all, the magic number with nothing behind it, and a block as long as a 64-bit
    // ELF header but without the magic. The literal is split because E is a hexadecimal digit and
    // would be read as part of the \x escape.
    const BYTES cases[] = {{}, bytes_of("\x7f" "ELF"), BYTES(64, 0)};
    for (const BYTES& c : cases) {
        const BYTES block(c.begin(), c.end());
        DEBUGLINK link;
        BUILDID id;
        EXPECT_FALSE(elf_debuglink(block.data(), block.size(), link));
        EXPECT_FALSE(elf_build_id(block.data(), block.size(), id));
    }
}

// Turns the parameter into the last part of the test's name, for both suites below.
const auto class_name = [](const auto& info) { return std::string(elf_header::name_of(info.param)); };
INSTANTIATE_TEST_SUITE_P(Classes, BuildId, testing::Values(WIDTH::ELF32, WIDTH::ELF64), class_name);
INSTANTIATE_TEST_SUITE_P(Classes, Debuglink, testing::Values(WIDTH::ELF32, WIDTH::ELF64), class_name);

// The check values every CRC-32 of this polynomial gives (zlib's, gdb's).
TEST(Crc32, GivesTheKnownCheckValues) {
    // The input is a std::string so that a row can consist of 32 NULs with its length intact.
    struct {
        std::string bytes;
        std::uint32_t crc;
    } const cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {std::string(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const BYTES block = bytes_of(c.bytes);
        EXPECT_EQ(console::platform::crc32(block.data(), block.size()), c.crc);
        // In two pieces, each after the CRC of those before it.
        const std::size_t half = block.size() / 2;
        // For "123456789" half is 4: the CRC of "1234" is the start value for "56789", and the
        // result must be that of the whole. For "a" half is 0, so the first piece is empty and its
        // CRC, 0 by the table's first row, must leave the second piece's result unchanged.
        EXPECT_EQ(console::platform::crc32(block.data() + half, block.size() - half,
                                           console::platform::crc32(block.data(), half)),
                  c.crc);
    }
}

}  // namespace
