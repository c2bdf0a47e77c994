// The path of the program's own file. The debug-information reader opens it
// with the C runtime's open, which takes a path in the code page of the file
// functions: the ANSI code page (the OEM one after SetFileApisToOEM), as
// CreateFileA does. GetModuleFileNameA gives the path in that code page, and
// where the code page lacks a letter of it (a folder 日本 on a machine whose
// code page is 1252) a near letter or '?' instead: a path that opens nothing.
// The wide path says what the file is, and its short 8.3 form, made of
// letters the code page has where the volume keeps short names, names it in
// a way that opens. (The PE headers are read by the wide path itself.)
#include "console/platform/windows/own_path.hpp"

#include <cwchar>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

namespace {

// Room for the longest path Windows knows, so that no path is cut short; in
// the ANSI form a letter may take two bytes (three where the code page is
// UTF-8).
constexpr DWORD WIDE_ROOM = 32768;
constexpr DWORD ANSI_ROOM = 3 * WIDE_ROOM;

wchar_t wide_path[WIDE_ROOM];
wchar_t short_path[WIDE_ROOM];
wchar_t spelled_back[WIDE_ROOM];
char path[ANSI_ROOM];
bool taken = false;

UINT file_code_page() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// Whether ansi, read in the file functions' code page, is wide letter for
// letter: no letter of wide was replaced by a near one or a default one.
bool spells(const char* ansi, const wchar_t* wide) {
    const int length = MultiByteToWideChar(file_code_page(), 0, ansi, -1, spelled_back, WIDE_ROOM);
    return length > 0 && std::wcscmp(spelled_back, wide) == 0;
}

// wide in the file functions' code page, into out; false, and out empty,
// when the code page cannot spell it.
bool spell(const wchar_t* wide, char* out, DWORD room) {
    const int length =
        WideCharToMultiByte(file_code_page(), 0, wide, -1, out, static_cast<int>(room), nullptr, nullptr);
    if (length > 0 && spells(out, wide)) return true;
    if (room > 0) out[0] = '\0';
    return false;
}

}  // namespace

bool ansi_path_of(const wchar_t* wide, char* out, DWORD room) {
    if (spell(wide, out, room)) return true;
    // A volume without short names (or a name that has none) gives the long
    // path back, which the code page still cannot spell.
    const DWORD length = GetShortPathNameW(wide, short_path, WIDE_ROOM);
    if (length == 0 || length >= WIDE_ROOM) {
        if (room > 0) out[0] = '\0';
        return false;
    }
    return spell(short_path, out, room);
}

const wchar_t* own_wide_path() {
    if (wide_path[0] == L'\0') {
        const DWORD length = GetModuleFileNameW(nullptr, wide_path, WIDE_ROOM);
        if (length == 0 || length >= WIDE_ROOM) wide_path[0] = L'\0';
    }
    return wide_path;
}

// Taken when it is first asked for, which is the first line lookup of a
// report: the path GetModuleFileNameA gives, where it names the program's
// file; else the short form of the wide path. Where neither opens the file,
// or the path does not fit, the path stays empty: the reader then finds no
// file and the report stays plain.
const char* own_path() {
    if (taken) return path;
    taken = true;
    const wchar_t* const wide = own_wide_path();
    if (wide[0] == L'\0') return path;
    const DWORD length = GetModuleFileNameA(nullptr, path, ANSI_ROOM);
    if (length > 0 && length < ANSI_ROOM && spells(path, wide)) return path;
    ansi_path_of(wide, path, ANSI_ROOM);
    return path;
}

}  // namespace console::platform
