// What the line lookup says of about 2,000 addresses spread over this
// program's own code, one line each: the address as linked (hexadecimal),
// routine, file and line, separated by tabs; an empty field where it names
// none. The Linux build's source_place_windows_test puts MinGW's addr2line
// beside it. Exit status 1 when the lookup cannot read the program at all.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/platform.hpp"

extern "C" const char __ImageBase[];

namespace {

constexpr std::uintptr_t ADDRESSES = 2000;

struct CODE {
    std::uintptr_t start = 0;
    std::uintptr_t size = 0;
};

// The section .text of the image in memory.
CODE own_code() {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(__ImageBase);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(__ImageBase + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (std::memcmp(section->Name, ".text", 6) == 0)
            return CODE{reinterpret_cast<std::uintptr_t>(__ImageBase) + section->VirtualAddress,
                        section->Misc.VirtualSize};
    }
    return CODE{};
}

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int main() {
    const CODE code = own_code();
    if (code.size == 0) return 2;
    const std::uintptr_t displacement = console::platform::own_image().displacement;
    // An odd step, so that every offset within an instruction comes up.
    const std::uintptr_t step = (code.size / ADDRESSES) | 1;
    for (std::uintptr_t pc = code.start; pc < code.start + code.size; pc += step) {
        console::platform::SOURCEPLACE place{};
        if (!console::platform::lookup_source_place(pc, place)) return 1;
        std::printf("%llx\t%s\t%s\t%d\n", static_cast<unsigned long long>(pc - displacement), or_empty(place.routine),
                    or_empty(place.file), place.line);
    }
    return std::fflush(stdout) == 0 ? 0 : 3;
}
