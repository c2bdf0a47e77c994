// The system's handles for the tests that need real ones: Pipe, NullDevice,
// FailingWriter and handle_of, in the same form on every system.
#pragma once

#ifdef _WIN32
#include "windows_handles.hpp"
#else
#include "linux_handles.hpp"
#endif
