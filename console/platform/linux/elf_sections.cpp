#include "console/platform/linux/elf_sections.hpp"

#include <elf.h>

#include <cstring>

namespace console::platform {

namespace {

bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

bool elf_sections(const std::uint8_t* file, std::size_t size, ELFSECTIONS& sections) {
    sections = ELFSECTIONS{};
    Elf64_Ehdr header;
    if (size < sizeof header) return false;
    std::memcpy(&header, file, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    if (!fits(header.e_shoff, sizeof(Elf64_Shdr), size)) return false;
    Elf64_Shdr first;
    std::memcpy(&first, file + header.e_shoff, sizeof first);
    // Many sections: the count and the names' index move into the first header.
    const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t names_index = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    if (count > size / sizeof(Elf64_Shdr) || !fits(header.e_shoff, count * sizeof(Elf64_Shdr), size) ||
        names_index >= count)
        return false;
    Elf64_Shdr names;
    std::memcpy(&names, file + header.e_shoff + names_index * sizeof(Elf64_Shdr), sizeof names);
    if (names.sh_type == SHT_NOBITS || !fits(names.sh_offset, names.sh_size, size)) return false;
    sections = ELFSECTIONS{file, size, header.e_shoff, count, dwarf::SECTION{file + names.sh_offset, names.sh_size}};
    return true;
}

bool elf_section(const ELFSECTIONS& sections, std::uint64_t index, ELFSECTION& section) {
    Elf64_Shdr header;
    std::memcpy(&header, sections.file + sections.table + index * sizeof(Elf64_Shdr), sizeof header);
    section = ELFSECTION{dwarf::text_at(sections.names, header.sh_name), header.sh_type, header.sh_flags,
                         header.sh_addralign, dwarf::SECTION{}};
    if (header.sh_type == SHT_NOBITS) return true;
    if (!fits(header.sh_offset, header.sh_size, sections.size)) return false;
    section.bytes = dwarf::SECTION{sections.file + header.sh_offset, header.sh_size};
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
        sections.*wanted = section.bytes;
    }
    return sections.info.size != 0 && sections.abbrev.size != 0;
}

}  // namespace console::platform
