// The path of the program's own file, which holds its debug information and
// the base it was linked for.
#pragma once

namespace console::platform {

// The program's file by its full path, in UTF-16 as Windows keeps it; empty
// when the path cannot be had. For CreateFileW, which opens it whatever the
// code page could spell.
const wchar_t* own_wide_path();

}  // namespace console::platform
