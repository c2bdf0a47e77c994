// Windows' own headers for this folder: without the parts the runtime has no
// use for, and without the macros that would take the runtime's own names
// (CONTROL_C_EXIT, ERROR).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <windows.h>

#undef CONTROL_C_EXIT
#undef ERROR
