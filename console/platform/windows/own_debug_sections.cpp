// The program's debug information, in its own PE file: mapped at the first
// line lookup and kept to the exit, so that the lookup reads the sections in
// place. Opened by its wide path, which names it whatever the code page.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>

#include "console/platform/dwarf/pe_sections.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/windows/own_path.hpp"

namespace console::platform {

namespace {

// The whole file, or null; the handles need not stay open behind the view.
const void* map_own_file(std::size_t& size) {
    const wchar_t* const path = own_wide_path();
    if (path[0] == L'\0') return nullptr;
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length;
    const void* view = nullptr;
    // An empty file cannot be mapped; one larger than the address space
    // cannot be either.
    if (GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
        static_cast<unsigned long long>(length.QuadPart) <= SIZE_MAX) {
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    size = view != nullptr ? static_cast<std::size_t>(length.QuadPart) : 0;
    return view;
}

}  // namespace

bool own_debug_sections(dwarf::DEBUGSECTIONS& sections) {
    std::size_t size = 0;
    const void* const file = map_own_file(size);
    if (file == nullptr) return false;
    if (dwarf::pe_debug_sections(static_cast<const std::uint8_t*>(file), size, sections)) return true;
    UnmapViewOfFile(file);
    return false;
}

}  // namespace console::platform
