// The headers of a little-endian ELF file of either class that tests build
// byte by byte: the file header, with count section headers at table_at and
// the names table the last of them, and section headers, each read and
// written in one form whatever the class lays them out in.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace elf_header {

enum class WIDTH { ELF32, ELF64 };

inline const char* name_of(WIDTH width) { return width == WIDTH::ELF32 ? "Elf32" : "Elf64"; }

inline void PrintTo(WIDTH width, std::ostream* out) { *out << name_of(width); }

inline std::size_t file_header_size(WIDTH width) {
    return width == WIDTH::ELF32 ? sizeof(Elf32_Ehdr) : sizeof(Elf64_Ehdr);
}

inline std::size_t section_header_size(WIDTH width) {
    return width == WIDTH::ELF32 ? sizeof(Elf32_Shdr) : sizeof(Elf64_Shdr);
}

// The largest offset or size a section header holds.
inline std::uint64_t largest(WIDTH width) {
    return width == WIDTH::ELF32 ? std::uint64_t{0xFFFFFFFFu} : ~std::uint64_t{0};
}

// The file header's fields that lead to the section headers.
struct FILEHEADER {
    std::uint64_t table = 0;
    std::uint16_t entry_size = 0, count = 0, names_index = 0;
};

struct SECTIONHEADER {
    std::uint32_t name = 0, type = 0;
    std::uint64_t flags = 0, offset = 0, size = 0;
    std::uint32_t link = 0;
    std::uint64_t alignment = 0;
};

namespace detail {

template <typename EHDR>
FILEHEADER file_header(const std::vector<std::uint8_t>& bytes) {
    EHDR header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return {header.e_shoff, header.e_shentsize, header.e_shnum, header.e_shstrndx};
}

template <typename EHDR>
void set_file_header(std::vector<std::uint8_t>& bytes, const FILEHEADER& fields) {
    EHDR header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.e_shoff = static_cast<decltype(header.e_shoff)>(fields.table);
    header.e_shentsize = fields.entry_size;
    header.e_shnum = fields.count;
    header.e_shstrndx = fields.names_index;
    std::memcpy(bytes.data(), &header, sizeof header);
}

template <typename EHDR>
void put_file_header(std::vector<std::uint8_t>& bytes, unsigned char elf_class, std::uint16_t machine) {
    EHDR header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elf_class;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    std::memcpy(bytes.data(), &header, sizeof header);
}

template <typename SHDR>
SECTIONHEADER section_header(const std::uint8_t* at) {
    SHDR section;
    std::memcpy(&section, at, sizeof section);
    return {section.sh_name,   section.sh_type, section.sh_flags, section.sh_offset,
            section.sh_size,   section.sh_link, section.sh_addralign};
}

template <typename SHDR>
void set_section_header(std::uint8_t* at, const SECTIONHEADER& fields) {
    using WORD = decltype(SHDR::sh_offset);
    SHDR section{};
    section.sh_name = fields.name;
    section.sh_type = fields.type;
    section.sh_flags = static_cast<WORD>(fields.flags);
    section.sh_offset = static_cast<WORD>(fields.offset);
    section.sh_size = static_cast<WORD>(fields.size);
    section.sh_link = fields.link;
    section.sh_addralign = static_cast<WORD>(fields.alignment);
    std::memcpy(at, &section, sizeof section);
}

}  // namespace detail

// The file header's fields past its start; bytes must hold the whole header.
inline FILEHEADER file_header(const std::vector<std::uint8_t>& bytes, WIDTH width) {
    return width == WIDTH::ELF32 ? detail::file_header<Elf32_Ehdr>(bytes) : detail::file_header<Elf64_Ehdr>(bytes);
}

inline void set_file_header(std::vector<std::uint8_t>& bytes, WIDTH width, const FILEHEADER& fields) {
    if (width == WIDTH::ELF32)
        detail::set_file_header<Elf32_Ehdr>(bytes, fields);
    else
        detail::set_file_header<Elf64_Ehdr>(bytes, fields);
}

// A whole file header at the start of bytes, which must have room for it.
inline void put_file_header(std::vector<std::uint8_t>& bytes, WIDTH width, std::size_t count, std::size_t table_at) {
    if (width == WIDTH::ELF32)
        detail::put_file_header<Elf32_Ehdr>(bytes, ELFCLASS32, EM_386);
    else
        detail::put_file_header<Elf64_Ehdr>(bytes, ELFCLASS64, EM_X86_64);
    set_file_header(bytes, width,
                    {table_at, static_cast<std::uint16_t>(section_header_size(width)),
                     static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(count - 1)});
}

// The section header at that offset in the file.
inline SECTIONHEADER section_header(const std::vector<std::uint8_t>& bytes, WIDTH width, std::size_t at) {
    return width == WIDTH::ELF32 ? detail::section_header<Elf32_Shdr>(bytes.data() + at)
                                 : detail::section_header<Elf64_Shdr>(bytes.data() + at);
}

inline void set_section_header(std::vector<std::uint8_t>& bytes, WIDTH width, std::size_t at,
                               const SECTIONHEADER& fields) {
    if (width == WIDTH::ELF32)
        detail::set_section_header<Elf32_Shdr>(bytes.data() + at, fields);
    else
        detail::set_section_header<Elf64_Shdr>(bytes.data() + at, fields);
}

}  // namespace elf_header
