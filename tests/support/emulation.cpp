#include "emulation.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

namespace {

// The machine field of an ELF file's header; 0 when it is no ELF file.
std::uint16_t elf_machine(const char* path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[20] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
    return static_cast<std::uint16_t>(header[18] | header[19] << 8);  // little-endian
}

bool for_another_processor(const char* variable) {
    const char* named = std::getenv(variable);
    if (named == nullptr || *named == '\0') return false;
    const std::uint16_t machine = elf_machine(named);
    return machine != 0 && machine != elf_machine("/proc/self/exe");
}

}  // namespace

bool runs_emulated_program() {
    static const bool emulated = for_another_processor("CIJFERMENGER_PROGRAM") ||
                                 for_another_processor("CIJFERMENGER_FAULT_PROGRAM");
    return emulated;
}

}  // namespace testsupport
