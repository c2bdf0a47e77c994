// The image's .eh_frame: the section that holds the entry of its own that
// call_frames_mark.S puts there. Found in memory, so that the fault filter
// reads no file.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>

#include "console/platform/windows/i386/own_call_frames.hpp"

extern "C" const std::uint8_t call_frames_mark[];
// Set by the linker: the first byte of the image, its DOS header.
extern "C" const char __ImageBase[];

namespace console::platform {

bool own_call_frames(dwarf::CALLFRAMES& frames) {
    // The loader has checked the headers of the image it loaded.
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(__ImageBase);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(__ImageBase + dos->e_lfanew);
    const auto base = reinterpret_cast<std::uintptr_t>(__ImageBase);
    const auto mark = reinterpret_cast<std::uintptr_t>(call_frames_mark);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const std::uintptr_t start = base + section->VirtualAddress;
        if (mark - start < section->Misc.VirtualSize) {
            const dwarf::SECTION bytes{reinterpret_cast<const std::uint8_t*>(start), section->Misc.VirtualSize};
            frames = dwarf::CALLFRAMES{bytes, start, static_cast<int>(sizeof(void*))};
            return true;
        }
    }
    return false;
}

}  // namespace console::platform
