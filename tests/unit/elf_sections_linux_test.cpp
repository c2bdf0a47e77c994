// Finding the debug sections in an ELF file of either class built here byte
// by byte: a section, the section-header table or the names table that runs
// past the file's end is refused, never read behind it, and so is a header
// the reader cannot take.
#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/linux/elf_sections.hpp"
#include "elf_header.hpp"

namespace {

using console::platform::elf_debug_sections;
using console::platform::dwarf::DEBUGSECTIONS;
using elf_header::SECTIONHEADER;
using elf_header::WIDTH;

using BYTES = std::vector<std::uint8_t>;

// Builds a small, well-formed ELF image in memory, bends it through a captureless lambda and
// checks what elf_debug_sections makes of the result. An ELFFILE owns the image; its helpers read
// a header, alter it and write it back, so that a row states only what differs. Accepted variants
// are compared by pointer and size, while damaged ones go through expect_refused. The indexes here
// fix the order of the section headers: 0 stays the null entry, and NAMES must be the last,
// because put_file_header names count - 1 as the names table.
enum SECTIONINDEX { INFO = 1, ABBREV = 2, LINE = 3, NAMES = 4, SECTIONCOUNT = 5 };

// The header, .debug_info, .debug_abbrev, .debug_line, the names table, then
// the section-header table at the very end of the file.
struct ELFFILE {
    WIDTH width;
    BYTES bytes;
    // Set to the whole image at the end of the constructor. Damages only ever lower it and leave
    // bytes intact, so expect_refused can still put the cut-off bytes behind the end.
    std::size_t size;  // what the reader is given of the bytes

    // The order matters: the contents are appended first so that their offsets are known, then the
    // file header is written with the table's offset, and only then can set_section find its
    // place. For ELF64 the contents start at 64, 88, 96 and 108, the 49 bytes of names end at 157,
    // and five headers of 64 bytes bring the file to 477; for ELF32 the table starts at 145 and
    // the file ends at 345.
    explicit ELFFILE(WIDTH width) : width(width) {
        // The leading NUL makes offset 0 the empty name, which the null section's header refers
        // to. The four names then start at 1, 13, 27 and 39.
        std::string names(1, '\0');
        auto name = [&](const char* text) {
            const std::size_t at = names.size();
            // The added NUL ends each name, since a section header gives only where its name
            // starts.
            names += std::string(text) + '\0';
            return static_cast<std::uint32_t>(at);
        };
        const std::uint32_t info_name = name(".debug_info");
        const std::uint32_t abbrev_name = name(".debug_abbrev");
        const std::uint32_t line_name = name(".debug_line");
        const std::uint32_t names_name = name(".shstrtab");
        // Only reserves the room; the header is filled in below, once the table's offset is known.
        bytes.resize(elf_header::file_header_size(width));
        const std::size_t info = append(BYTES(24, 0x11));
        const std::size_t abbrev = append(BYTES(8, 0x22));
        const std::size_t line = append(BYTES(12, 0x33));
        const std::size_t name_table = append(BYTES(names.begin(), names.end()));
        // The size at this moment, before the table is added, is the table's offset.
        elf_header::put_file_header(bytes, width, SECTIONCOUNT, bytes.size());
        // The new bytes are zero, which leaves header 0 as the null section without further work.
        bytes.resize(bytes.size() + SECTIONCOUNT * elf_header::section_header_size(width));
        set_section(INFO, {.name = info_name, .type = SHT_PROGBITS, .offset = info, .size = 24});
        set_section(ABBREV, {.name = abbrev_name, .type = SHT_PROGBITS, .offset = abbrev, .size = 8});
        set_section(LINE, {.name = line_name, .type = SHT_PROGBITS, .offset = line, .size = 12});
        set_section(NAMES, {.name = names_name, .type = SHT_STRTAB, .offset = name_table, .size = names.size()});
        size = bytes.size();
    }

    std::size_t append(const BYTES& data) {
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    elf_header::FILEHEADER header() const { return elf_header::file_header(bytes, width); }
    void set_header(const elf_header::FILEHEADER& header) { elf_header::set_file_header(bytes, width, header); }
    std::size_t section_at(int index) const {
        // Reads the table's offset from the image on each call, so a row that moves the table also
        // moves where later section calls read and write; such rows touch no section afterwards.
        return header().table + index * elf_header::section_header_size(width);
    }
    SECTIONHEADER section(int index) const { return elf_header::section_header(bytes, width, section_at(index)); }
    void set_section(int index, const SECTIONHEADER& section) {
        elf_header::set_section_header(bytes, width, section_at(index), section);
    }
    template <typename CHANGE>
    void change_section(int index, CHANGE change) {
        // SECTIONHEADER carries only some of the ELF fields and writing it back zeroes the others.
        // Nothing is lost, as they were zero from the start.
        SECTIONHEADER s = section(index);
        change(s);
        set_section(index, s);
    }
    template <typename CHANGE>
    void change_header(CHANGE change) {
        elf_header::FILEHEADER h = header();
        change(h);
        set_header(h);
    }
    // One byte more than the file holds from the section's start.
    void run_past_the_end(int index) {
        // For .debug_info in the ELF64 file this is 477 - 64 + 1 = 414, so the section would end
        // at 478.
        change_section(index, [&](SECTIONHEADER& s) { s.size = bytes.size() - s.offset + 1; });
    }
    // The count and the names' index where a file of many sections keeps
    // them: in the first header.
    void count_in_the_first_header(std::uint64_t count, std::uint32_t names_index) {
        change_header([](elf_header::FILEHEADER& h) {
            h.count = 0;
            // SHN_XINDEX in the file header says that the real index is in sh_link of section
            // header 0, as a count of 0 says that the real count is in its sh_size.
            h.names_index = SHN_XINDEX;
        });
        change_section(0, [&](SECTIONHEADER& s) {
            s.size = count;
            s.link = names_index;
        });
    }
};

class ElfSections : public testing::TestWithParam<WIDTH> {};

struct VARIANT {
    const char* what;
    void (*change)(ELFFILE&);
    bool line;  // .debug_line found
};

TEST_P(ElfSections, FindsTheDebugSectionsOfAReadableFile) {
    const VARIANT variants[] = {
        {"as built", [](ELFFILE&) {}, true},
        {"the count and the names' index in the first header",
         [](ELFFILE& f) { f.count_in_the_first_header(SECTIONCOUNT, NAMES); }, true},
        {"the count alone in the first header",
         [](ELFFILE& f) {
             // The names' index stays in the file header, so the two escapes are shown to work
             // independently.
             f.change_header([](elf_header::FILEHEADER& h) { h.count = 0; });
             f.change_section(0, [](SECTIONHEADER& s) { s.size = SECTIONCOUNT; });
         },
         true},
        {".debug_line without bytes, its size and offset past the file's end",
         [](ELFFILE& f) {
             f.change_section(LINE, [&](SECTIONHEADER& s) {
                 // SHT_NOBITS takes up no room in the file, so its offset and size must not be
                 // held against the file's end; the section is reported as empty instead.
                 s.type = SHT_NOBITS;
                 s.offset = f.bytes.size() + 16;
                 s.size = elf_header::largest(f.width);
             });
         },
         false},
    };
    for (const VARIANT& v : variants) {
        SCOPED_TRACE(v.what);
        // A fresh file for each row, as the changes are made in place.
        ELFFILE file(GetParam());
        v.change(file);
        const BYTES block(file.bytes.begin(), file.bytes.end());
        DEBUGSECTIONS sections;
        // The pointers checked below mean something only after success, so a failure here ends the
        // test, later rows included.
        ASSERT_TRUE(elf_debug_sections(block.data(), block.size(), sections));
        // The sections are expected to point into the caller's block rather than to a copy, so the
        // block must outlive them.
        EXPECT_EQ(sections.info.data, block.data() + file.section(INFO).offset);
        EXPECT_EQ(sections.info.size, 24u);
        EXPECT_EQ(sections.abbrev.data, block.data() + file.section(ABBREV).offset);
        EXPECT_EQ(sections.abbrev.size, 8u);
        if (v.line) {
            EXPECT_EQ(sections.line.data, block.data() + file.section(LINE).offset);
            EXPECT_EQ(sections.line.size, 12u);
        } else {
            EXPECT_EQ(sections.line.size, 0u);
        }
        // The file has no .debug_str; its absence is no reason for refusal.
        EXPECT_EQ(sections.str.size, 0u);
    }
}

struct DAMAGE {
    const char* what;
    void (*damage)(ELFFILE&);
};

// Each damaged file alone in its heap block, so that AddressSanitizer sees a
// read past it; then with the bytes cut off, and more, still behind it in
// the block, where a read past the end would find them intact.
void expect_refused(const DAMAGE& d, WIDTH width) {
    ELFFILE file(width);
    d.damage(file);
    BYTES alone(file.bytes.begin(), file.bytes.begin() + file.size);
    BYTES followed = file.bytes;
    // Room behind the end even for rows that cut nothing off but let an offset or size run over.
    followed.resize(followed.size() + 64);
    for (const BYTES* block : {&alone, &followed}) {
        SCOPED_TRACE(::testing::Message() << d.what << (block == &alone ? ", alone" : ", followed"));
        DEBUGSECTIONS sections;
        // Both blocks are passed with the same size, so the bytes behind it must make no
        // difference to the answer.
        EXPECT_FALSE(elf_debug_sections(block->data(), file.size, sections));
    }
}

TEST_P(ElfSections, RefusesWhatRunsPastTheFilesEnd) {
    const DAMAGE damages[] = {
        {"the file header cut by a byte",
         [](ELFFILE& f) { f.size = elf_header::file_header_size(f.width) - 1; }},
        {"the section-header table cut by a byte", [](ELFFILE& f) { f.size -= 1; }},
        {"the section-header table cut by half a header",
         [](ELFFILE& f) { f.size -= elf_header::section_header_size(f.width) / 2; }},
        {"the first section header cut by a byte",
         [](ELFFILE& f) {
             f.change_header([&](elf_header::FILEHEADER& h) {
                 // In the ELF64 file the table moves to 477 - 64 + 1 = 414, so even header 0 would
                 // end at 478, a byte too far.
                 h.table = f.bytes.size() - elf_header::section_header_size(f.width) + 1;
             });
         }},
        {"the table's offset past the largest, back at the start",
         [](ELFFILE& f) {
             // Added up in the class's own width, the table's end would wrap: largest - 8 plus 320
             // bytes of headers gives 311 for ELF64, and plus 200 gives 191 for ELF32, both inside
             // the file. A check of the end alone would let it through.
             f.change_header([&](elf_header::FILEHEADER& h) { h.table = elf_header::largest(f.width) - 8; });
         }},
        {"the count in the first header one more than the file holds",
         [](ELFFILE& f) { f.count_in_the_first_header(SECTIONCOUNT + 1, NAMES); }},
        // Read in the class's own width, the headers' size would wrap to
        // fewer bytes than the file holds.
        {"a count in the first header whose headers' size wraps",
         [](ELFFILE& f) {
             // For ELF64 the count is 2^58, and times 64 that wraps to 0; for ELF32 it is
             // 107374183, and times 40 that wraps to 24.
             f.count_in_the_first_header(elf_header::largest(f.width) / elf_header::section_header_size(f.width) + 1,
                                         NAMES);
         }},
        {".debug_info a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(INFO); }},
        {".debug_abbrev a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(ABBREV); }},
        {".debug_line a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(LINE); }},
        {"the names table a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(NAMES); }},
        {".debug_info's end past the largest offset, back at the start",
         [](ELFFILE& f) {
             // Offset plus size is largest + 2, which wraps to 1 in the class's width and so looks
             // like an end well inside the file.
             f.change_section(INFO, [&](SECTIONHEADER& s) { s.size = elf_header::largest(f.width) - s.offset + 2; });
         }},
        {"the names table's end past the largest offset, back at the start",
         [](ELFFILE& f) {
             f.change_section(NAMES, [&](SECTIONHEADER& s) { s.size = elf_header::largest(f.width) - s.offset + 2; });
         }},
    };
    for (const DAMAGE& d : damages) expect_refused(d, GetParam());
}

// Nothing here runs past the end; each row breaks a single property of the headers. With a count
// of 0, the null header's size of 0 leaves no count there either, unlike the accepted rows that
// store one. A names table or .debug_abbrev without bytes is refused, although .debug_line may
// lack them.
TEST_P(ElfSections, RefusesWhatItCannotTake) {
    const DAMAGE damages[] = {
        {"big-endian", [](ELFFILE& f) { f.bytes[EI_DATA] = ELFDATA2MSB; }},
        {"no class", [](ELFFILE& f) { f.bytes[EI_CLASS] = ELFCLASSNONE; }},
        {"the other class",
         [](ELFFILE& f) { f.bytes[EI_CLASS] = f.width == WIDTH::ELF32 ? ELFCLASS64 : ELFCLASS32; }},
        {"no ELF magic", [](ELFFILE& f) { f.bytes[EI_MAG3] = 'G'; }},
        {"section headers of the other class's size",
         [](ELFFILE& f) {
             f.change_header([&](elf_header::FILEHEADER& h) {
                 // 64 in the ELF32 file and 40 in the ELF64 one, while the headers themselves keep
                 // their true size and place.
                 h.entry_size = static_cast<std::uint16_t>(
                     elf_header::section_header_size(f.width == WIDTH::ELF32 ? WIDTH::ELF64 : WIDTH::ELF32));
             });
         }},
        {"the names' index at the count",
         [](ELFFILE& f) { f.change_header([](elf_header::FILEHEADER& h) { h.names_index = SECTIONCOUNT; }); }},
        {"the names' index in the first header at the count",
         [](ELFFILE& f) { f.count_in_the_first_header(SECTIONCOUNT, SECTIONCOUNT); }},
        {"no section headers",
         [](ELFFILE& f) { f.change_header([](elf_header::FILEHEADER& h) { h.count = 0; }); }},
        {"the names table without bytes",
         [](ELFFILE& f) { f.change_section(NAMES, [](SECTIONHEADER& s) { s.type = SHT_NOBITS; }); }},
        {".debug_info compressed",
         [](ELFFILE& f) { f.change_section(INFO, [](SECTIONHEADER& s) { s.flags |= SHF_COMPRESSED; }); }},
        {".debug_abbrev without bytes",
         [](ELFFILE& f) { f.change_section(ABBREV, [](SECTIONHEADER& s) { s.type = SHT_NOBITS; }); }},
    };
    for (const DAMAGE& d : damages) expect_refused(d, GetParam());
}

// Runs each test once per class, with Elf32 or Elf64 as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Classes, ElfSections, testing::Values(WIDTH::ELF32, WIDTH::ELF64),
                         [](const auto& info) { return std::string(elf_header::name_of(info.param)); });

}  // namespace
