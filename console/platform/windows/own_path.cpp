// The path of the program's own file, taken once, in full: room for the
// longest path Windows knows, so that no path is cut short.
#include "console/platform/windows/own_path.hpp"

#include "console/platform/windows/windows_api.hpp"

namespace console::platform {

namespace {

constexpr DWORD WIDE_ROOM = 32768;

wchar_t wide_path[WIDE_ROOM];

}  // namespace

const wchar_t* own_wide_path() {
    if (wide_path[0] == L'\0') {
        const DWORD length = GetModuleFileNameW(nullptr, wide_path, WIDE_ROOM);
        if (length == 0 || length >= WIDE_ROOM) wide_path[0] = L'\0';
    }
    return wide_path;
}

}  // namespace console::platform
