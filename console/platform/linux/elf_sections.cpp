/*
 * Finds sections in an ELF file that already lies in memory, bringing the headers of both classes
 * to one widened form so that the rest of the code needs no second version. elf_sections comes
 * first: it checks the header table and the names table against the file's size and fills the
 * ELFSECTIONS that the index and name lookups take. elf_section turns one header into a section,
 * and both the search by name and the gathering of debug sections go through it. Results point
 * into the file's bytes, so those must stay in place as long as a result is used.
 */
#include "console/platform/linux/elf_sections.hpp"

#include <elf.h>

#include <cstring>

namespace console::platform {

namespace {

// The fields read of the file header and of a section header, widened from
// either class.
struct FILEHEADER {
    std::uint64_t table;
    std::uint16_t entry_size, count, names_index;
};

struct SECTIONHEADER {
    std::uint32_t name, type, link;
    std::uint64_t flags, offset, size, alignment;
};

template <typename EHDR>
bool file_header_of(const std::uint8_t* file, std::size_t size, FILEHEADER& header) {
    EHDR read;
    if (size < sizeof read) return false;
    // Copied out, as the bytes in memory need not be aligned for the header type.
    std::memcpy(&read, file, sizeof read);
    header = FILEHEADER{read.e_shoff, read.e_shentsize, read.e_shnum, read.e_shstrndx};
    return true;
}

template <typename SHDR>
SECTIONHEADER section_header_of(const std::uint8_t* at) {
    SHDR read;
    std::memcpy(&read, at, sizeof read);
    return SECTIONHEADER{read.sh_name,   read.sh_type, read.sh_link,     read.sh_flags,
                         read.sh_offset, read.sh_size, read.sh_addralign};
}

constexpr std::uint64_t entry_size(ELFCLASS elf_class) {
    return elf_class == ELFCLASS::ELF64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
}

// The header at that index; the caller has checked it lies in the file.
SECTIONHEADER section_header(const std::uint8_t* file, ELFCLASS elf_class, std::uint64_t table, std::uint64_t index) {
    const std::uint8_t* const at = file + table + index * entry_size(elf_class);
    return elf_class == ELFCLASS::ELF64 ? section_header_of<Elf64_Shdr>(at) : section_header_of<Elf32_Shdr>(at);
}

// The length is compared with what is left behind the offset, since offset + length could wrap
// around. With size 100, offset 90 and length 20, 20 exceeds the remaining 10 and the range is
// refused.
bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

// The loop stops at the first difference or at the end of a, so the names are equal only when both
// stand at their NUL: ".debug" against ".debug_info" ends at NUL and '_'.
bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

bool elf_sections(const std::uint8_t* file, std::size_t size, ELFSECTIONS& sections) {
    sections = ELFSECTIONS{};
    if (size < EI_NIDENT || std::memcmp(file, ELFMAG, SELFMAG) != 0 || file[EI_DATA] != ELFDATA2LSB) return false;
    ELFCLASS elf_class;
    FILEHEADER header;
    if (file[EI_CLASS] == ELFCLASS64) {
        elf_class = ELFCLASS::ELF64;
        if (!file_header_of<Elf64_Ehdr>(file, size, header)) return false;
    } else if (file[EI_CLASS] == ELFCLASS32) {
        elf_class = ELFCLASS::ELF32;
        if (!file_header_of<Elf32_Ehdr>(file, size, header)) return false;
    } else {
        return false;
    }
    const std::uint64_t entry = entry_size(elf_class);
    // section_header steps by the struct's own size, so a table with another entry size is
    // refused. Only the first header is checked here, because the full count may have to be read
    // from it.
    if (header.entry_size != entry || !fits(header.table, entry, size)) return false;
    const SECTIONHEADER first = section_header(file, elf_class, header.table, 0);
    // Many sections: the count and the names' index move into the first header.
    const std::uint64_t count = header.count != 0 ? header.count : first.size;
    const std::uint64_t names_index = header.names_index != SHN_XINDEX ? header.names_index : first.link;
    // The division bounds count before it is multiplied, so count * entry cannot overflow. A count
    // of zero fails too, as no names index lies below it.
    if (count > size / entry || !fits(header.table, count * entry, size) || names_index >= count) return false;
    const SECTIONHEADER names = section_header(file, elf_class, header.table, names_index);
    if (names.type == SHT_NOBITS || !fits(names.offset, names.size, size)) return false;
    sections = ELFSECTIONS{file, size, elf_class, header.table, count, dwarf::SECTION{file + names.offset, static_cast<std::size_t>(names.size)}};
    return true;
}

bool elf_section(const ELFSECTIONS& sections, std::uint64_t index, ELFSECTION& section) {
    const SECTIONHEADER header = section_header(sections.file, sections.elf_class, sections.table, index);
    // Filled in before the range check: on false the caller still has the name and type, which
    // elf_debug_sections looks at.
    section = ELFSECTION{dwarf::text_at(sections.names, header.name), header.type, header.flags, header.alignment,
                         dwarf::SECTION{}};
    if (header.type == SHT_NOBITS) return true;
    if (!fits(header.offset, header.size, sections.size)) return false;
    section.bytes = dwarf::SECTION{sections.file + header.offset, static_cast<std::size_t>(header.size)};
    return true;
}

bool elf_section_named(const ELFSECTIONS& sections, const char* name, ELFSECTION& section) {
    for (std::uint64_t i = 1; i < sections.count; ++i) {
        if (elf_section(sections, i, section) && section.type != SHT_NOBITS && section.name != nullptr &&
            same_name(section.name, name))
            return true;
    }
    section = ELFSECTION{};
    return false;
}

bool elf_debug_sections(const std::uint8_t* file, std::size_t size, dwarf::DEBUGSECTIONS& sections) {
    sections = dwarf::DEBUGSECTIONS{};
    ELFSECTIONS table;
    if (!elf_sections(file, size, table)) return false;
    for (std::uint64_t i = 1; i < table.count; ++i) {
        ELFSECTION section;
        const bool in_file = elf_section(table, i, section);
        if (section.name == nullptr || section.type == SHT_NOBITS) continue;
        const auto wanted = dwarf::debug_section_named(section.name);
        if (wanted == nullptr) continue;
        // Compressed debug information would need a decompressor: none here.
        if ((section.flags & SHF_COMPRESSED) != 0 || !in_file) return false;
        // A later section of the same name replaces an earlier one.
        sections.*wanted = section.bytes;
    }
    return sections.info.size != 0 && sections.abbrev.size != 0;
}

}  // namespace console::platform
