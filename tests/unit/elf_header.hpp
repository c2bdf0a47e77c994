// The file header of a little-endian 64-bit ELF file that tests build byte by
// byte: count section headers at table_at, the names table the last of them.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstring>

namespace elf_header {

inline Elf64_Ehdr with_sections(std::size_t count, std::size_t table_at) {
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = static_cast<Elf64_Half>(count);
    header.e_shstrndx = static_cast<Elf64_Half>(count - 1);
    header.e_shoff = table_at;
    return header;
}

}  // namespace elf_header
