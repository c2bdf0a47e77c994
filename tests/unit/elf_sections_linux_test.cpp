// Finding the debug sections in an ELF file built here byte by byte: a
// section, the section-header table or the names table that runs past the
// file's end is refused, never read behind it.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/linux/elf_sections.hpp"
#include "elf_header.hpp"

namespace {

using console::platform::elf_debug_sections;
using console::platform::dwarf::DEBUGSECTIONS;

using BYTES = std::vector<std::uint8_t>;

enum SECTIONINDEX { INFO = 1, ABBREV = 2, NAMES = 3, SECTIONCOUNT = 4 };

// The header, .debug_info, .debug_abbrev, the names table, then the
// section-header table at the very end of the file.
struct ELFFILE {
    BYTES bytes;

    ELFFILE() {
        const std::string names("\0.debug_info\0.debug_abbrev\0.shstrtab\0", 38);
        bytes.resize(sizeof(Elf64_Ehdr));
        const std::size_t info = append(BYTES(24, 0x11));
        const std::size_t abbrev = append(BYTES(8, 0x22));
        const std::size_t name_table = append(BYTES(names.begin(), names.end()));
        const Elf64_Ehdr header = elf_header::with_sections(SECTIONCOUNT, bytes.size());
        std::memcpy(bytes.data(), &header, sizeof header);
        bytes.resize(bytes.size() + SECTIONCOUNT * sizeof(Elf64_Shdr));
        set_section(INFO, section_header(1, SHT_PROGBITS, info, 24));
        set_section(ABBREV, section_header(13, SHT_PROGBITS, abbrev, 8));
        set_section(NAMES, section_header(27, SHT_STRTAB, name_table, 38));
    }

    static Elf64_Shdr section_header(Elf64_Word name, Elf64_Word type, std::size_t offset, std::size_t size) {
        Elf64_Shdr section{};
        section.sh_name = name;
        section.sh_type = type;
        section.sh_offset = offset;
        section.sh_size = size;
        return section;
    }

    std::size_t append(const BYTES& data) {
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    Elf64_Ehdr header() const {
        Elf64_Ehdr header;
        std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }
    Elf64_Shdr section(int index) const {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header().e_shoff + index * sizeof section, sizeof section);
        return section;
    }
    void set_section(int index, const Elf64_Shdr& section) {
        std::memcpy(bytes.data() + header().e_shoff + index * sizeof section, &section, sizeof section);
    }
    // One byte more than the file holds from the section's start.
    void run_past_the_end(int index) {
        Elf64_Shdr s = section(index);
        s.sh_size = bytes.size() - s.sh_offset + 1;
        set_section(index, s);
    }
};

TEST(ElfSections, FindsTheDebugSectionsOfAnIntactFile) {
    const ELFFILE file;
    DEBUGSECTIONS sections;
    ASSERT_TRUE(elf_debug_sections(file.bytes.data(), file.bytes.size(), sections));
    EXPECT_EQ(sections.info.data, file.bytes.data() + file.section(INFO).sh_offset);
    EXPECT_EQ(sections.info.size, 24u);
    EXPECT_EQ(sections.abbrev.data, file.bytes.data() + file.section(ABBREV).sh_offset);
    EXPECT_EQ(sections.abbrev.size, 8u);
    EXPECT_EQ(sections.line.size, 0u);
}

struct DAMAGE {
    const char* what;
    void (*damage)(ELFFILE&);
    std::size_t cut;  // bytes taken off the file's end
};

TEST(ElfSections, RefusesWhatRunsPastTheFilesEnd) {
    const DAMAGE damages[] = {
        {"the section-header table cut by a byte", [](ELFFILE&) {}, 1},
        {"the section-header table cut by half a header", [](ELFFILE&) {}, sizeof(Elf64_Shdr) / 2},
        {".debug_info a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(INFO); }, 0},
        {".debug_abbrev a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(ABBREV); }, 0},
        {"the names table a byte longer than the file", [](ELFFILE& f) { f.run_past_the_end(NAMES); }, 0},
        {".debug_info's end past 2^64, back at the start",
         [](ELFFILE& f) {
             Elf64_Shdr s = f.section(INFO);
             s.sh_size = ~std::uint64_t{0} - s.sh_offset + 2;
             f.set_section(INFO, s);
         },
         0},
    };
    for (const DAMAGE& d : damages) {
        ELFFILE file;
        d.damage(file);
        const std::size_t size = file.bytes.size() - d.cut;
        // Alone in its heap block, so that AddressSanitizer sees a read past
        // it; then with the bytes cut off, and more, still behind it in the
        // block, where a read past the end would find them intact.
        BYTES alone(file.bytes.begin(), file.bytes.begin() + size);
        BYTES followed = file.bytes;
        followed.resize(followed.size() + 64);
        for (const BYTES* block : {&alone, &followed}) {
            SCOPED_TRACE(::testing::Message() << d.what << (block == &alone ? ", alone" : ", followed"));
            DEBUGSECTIONS sections;
            EXPECT_FALSE(elf_debug_sections(block->data(), size, sections));
        }
    }
}

}  // namespace
