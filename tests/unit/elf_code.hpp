// A program file's sections as linked, found by the section headers (the
// loader maps none): its code (.text) for the line lookup's comparisons, its
// call frame information (.eh_frame) for the frame rules'. An ELF file of
// either class, as the lookup reads; anything else has no sections here.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace elf_code {

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct CODE {
    std::uint64_t address = 0;  // as linked
    std::vector<std::uint8_t> bytes;
};

template <typename EHDR, typename SHDR>
CODE section_of_class(const std::vector<std::uint8_t>& file, const char* wanted) {
    CODE code;
    EHDR header;
    if (file.size() < sizeof header) return code;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(SHDR) > file.size()) return code;
    SHDR names;
    std::memcpy(&names, file.data() + header.e_shoff + header.e_shstrndx * sizeof names, sizeof names);
    for (int i = 0; i < header.e_shnum; ++i) {
        SHDR section;
        std::memcpy(&section, file.data() + header.e_shoff + i * sizeof section, sizeof section);
        const char* name = reinterpret_cast<const char*>(file.data() + names.sh_offset + section.sh_name);
        if (std::strcmp(name, wanted) == 0 && std::uint64_t{section.sh_offset} + section.sh_size <= file.size()) {
            code.address = section.sh_addr;
            code.bytes.assign(file.begin() + section.sh_offset, file.begin() + section.sh_offset + section.sh_size);
        }
    }
    return code;
}

inline CODE section_of(const std::vector<std::uint8_t>& file, const char* name) {
    if (file.size() > EI_CLASS && file[EI_CLASS] == ELFCLASS32)
        return section_of_class<Elf32_Ehdr, Elf32_Shdr>(file, name);
    return section_of_class<Elf64_Ehdr, Elf64_Shdr>(file, name);
}

inline CODE code_of(const std::vector<std::uint8_t>& file) { return section_of(file, ".text"); }

}  // namespace elf_code
