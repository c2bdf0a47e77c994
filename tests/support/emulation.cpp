/*
 * Reads the processor of the program under test from its file header and derives from it whether
 * the program is foreign and whether it is emulated. The environment names the file, header_of
 * takes format and machine field from it, and processor_of maps these to a Processor. The header
 * is read once and kept for the life of the process, while the variables about the i386 emulation
 * are looked up at each call. Without a recognised header, the answers fall back to the processor
 * this code was compiled for.
 */
#include "emulation.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

namespace {

#if defined(__aarch64__)
constexpr Processor OWN_PROCESSOR = Processor::AARCH64;
#elif defined(__i386__)
constexpr Processor OWN_PROCESSOR = Processor::I386;
#else
// Any target other than the two above counts as x86-64.
constexpr Processor OWN_PROCESSOR = Processor::X86_64;
#endif

enum class Format { NONE, ELF, PE };

// What a program file's header says: its format, and its machine field
// (ELF's e_machine, PE's Machine).
struct Header {
    Format format = Format::NONE;
    std::uint16_t machine = 0;
};

// Starts at the highest byte and shifts it up: the two bytes 3E 00 give 0, then 0x3E, which is 62.
// A count above 4 would overflow the result.
std::uint32_t little_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

Header header_of(const char* path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[64] = {};
    // 64 bytes hold both ELF's field at 18 and the four-byte offset at 0x3C (60 to 63). A shorter
    // file gives NONE, whatever it starts with.
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return {};
    if (bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
        return {Format::ELF, static_cast<std::uint16_t>(little_endian(bytes + 18, 2))};
    if (bytes[0] != 'M' || bytes[1] != 'Z') return {};
    // The PE header's place stands at 0x3C; its machine field follows "PE\0\0".
    unsigned char pe[6] = {};
    if (!file.seekg(little_endian(bytes + 0x3C, 4)) || !file.read(reinterpret_cast<char*>(pe), sizeof pe)) return {};
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return {};
    return {Format::PE, static_cast<std::uint16_t>(little_endian(pe + 4, 2))};
}

// The header of the program that the environment names, the program's
// before the fault program's; NONE when it names none that can be read.
Header named_program() {
    // A variable that is unset, empty or names a file without a known header passes the choice on
    // to the next one.
    for (const char* variable : {"CIJFERMENGER_PROGRAM", "CIJFERMENGER_FAULT_PROGRAM"}) {
        const char* named = std::getenv(variable);
        if (named == nullptr || *named == '\0') continue;
        const Header header = header_of(named);
        if (header.format != Format::NONE) return header;
    }
    return {};
}

const Header& program_header() {
    // Set at the first call: a later change of the two variables has no effect.
    static const Header header = named_program();
    return header;
}

Processor processor_of(const Header& header) {
    constexpr std::uint16_t ELF_I386 = 3, ELF_X86_64 = 62, ELF_AARCH64 = 183;
    constexpr std::uint16_t PE_I386 = 0x14C, PE_AMD64 = 0x8664, PE_ARM64 = 0xAA64;
    const std::uint16_t m = header.machine;
    switch (header.format) {
        case Format::ELF:
            if (m == ELF_I386) return Processor::I386;
            if (m == ELF_X86_64) return Processor::X86_64;
            if (m == ELF_AARCH64) return Processor::AARCH64;
            break;
        case Format::PE:
            if (m == PE_I386) return Processor::I386;
            if (m == PE_AMD64) return Processor::X86_64;
            if (m == PE_ARM64) return Processor::AARCH64;
            break;
        case Format::NONE: break;
    }
    // Reached with no header and also with a machine number not listed above.
    return OWN_PROCESSOR;
}

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// A 32-bit x86 program of Linux, which scripts/qemu-run starts.
bool linux_i386_program() {
    return program_header().format == Format::ELF && program_processor() == Processor::I386;
}

}  // namespace

Processor program_processor() { return processor_of(program_header()); }

bool runs_under_qemu() {
    // A PE program never counts here, nor does a run where no program was named.
    if (program_header().format != Format::ELF) return false;
    if (program_processor() == Processor::AARCH64) return OWN_PROCESSOR != Processor::AARCH64;
    if (!linux_i386_program()) return false;
    const char* native = std::getenv("CIJFERMENGER_I386_NATIVE");
    // An i386 program escapes the emulator only with CIJFERMENGER_I386_NATIVE exactly "1" and
    // QEMU_I386_CPU unset or empty. With both set, the requested processor wins and the result is
    // true.
    return set("QEMU_I386_CPU") || native == nullptr || std::string(native) != "1";
}

std::string qemu_i386_cpu() { return linux_i386_program() && set("QEMU_I386_CPU") ? std::getenv("QEMU_I386_CPU") : ""; }

bool runs_foreign_program() {
    // This compares processors only: an ELF i386 program tested from an x86-64 build is foreign
    // even when the kernel runs it and runs_under_qemu is false.
    static const bool emulated = program_header().format == Format::ELF && program_processor() != OWN_PROCESSOR;
    return emulated;
}

}  // namespace testsupport
