// The path of the program's own file: what the Windows side shares of it
// beyond own_path() in platform/internal.hpp.
#pragma once

#include "console/platform/windows/windows_api.hpp"

namespace console::platform {

// The program's file by its full path, in UTF-16 as Windows keeps it; empty
// when the path cannot be had. For CreateFileW.
const wchar_t* own_wide_path();

// Writes into out (room bytes) a path that the file functions of the C
// runtime and of Windows' ANSI side (open, CreateFileA) open as the file
// named by wide: wide itself where the code page of those functions can
// spell it, else its short 8.3 form where that can be spelled. False, and out
// empty, when neither can: the volume keeps no short names, or the path does
// not fit.
bool ansi_path_of(const wchar_t* wide, char* out, DWORD room);

}  // namespace console::platform
