#include "console/platform/linux/elf_sections.hpp"

#include <elf.h>

#include <cstring>

namespace console::platform {

namespace {

struct NAMEDSECTION {
    const char* name;
    dwarf::SECTION dwarf::DEBUGSECTIONS::*section;
};

constexpr NAMEDSECTION named_sections[] = {
    {".debug_info", &dwarf::DEBUGSECTIONS::info},
    {".debug_abbrev", &dwarf::DEBUGSECTIONS::abbrev},
    {".debug_line", &dwarf::DEBUGSECTIONS::line},
    {".debug_str", &dwarf::DEBUGSECTIONS::str},
    {".debug_line_str", &dwarf::DEBUGSECTIONS::line_str},
    {".debug_ranges", &dwarf::DEBUGSECTIONS::ranges},
    {".debug_rnglists", &dwarf::DEBUGSECTIONS::rnglists},
    {".debug_str_offsets", &dwarf::DEBUGSECTIONS::str_offsets},
    {".debug_addr", &dwarf::DEBUGSECTIONS::addr},
};

bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

}  // namespace

bool elf_debug_sections(const std::uint8_t* file, std::size_t size, dwarf::DEBUGSECTIONS& sections) {
    sections = dwarf::DEBUGSECTIONS{};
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
    auto section_header = [&](std::uint64_t index) {
        Elf64_Shdr section;
        std::memcpy(&section, file + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof section);
        return section;
    };
    const Elf64_Shdr names = section_header(names_index);
    if (names.sh_type == SHT_NOBITS || !fits(names.sh_offset, names.sh_size, size)) return false;
    const dwarf::SECTION name_table{file + names.sh_offset, names.sh_size};
    for (std::uint64_t i = 1; i < count; ++i) {
        const Elf64_Shdr section = section_header(i);
        const char* name = dwarf::text_at(name_table, section.sh_name);
        if (name == nullptr || section.sh_type == SHT_NOBITS) continue;
        for (const NAMEDSECTION& wanted : named_sections) {
            if (std::strcmp(name, wanted.name) != 0) continue;
            // Compressed debug information would need a decompressor: none here.
            if ((section.sh_flags & SHF_COMPRESSED) != 0 || !fits(section.sh_offset, section.sh_size, size)) return false;
            sections.*wanted.section = dwarf::SECTION{file + section.sh_offset, section.sh_size};
        }
    }
    return sections.info.size != 0 && sections.abbrev.size != 0;
}

}  // namespace console::platform
