// A console's input queue. On a handle that is no console input (a file, a
// pipe) the call fails and changes nothing.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"

namespace console::platform {

void discard_typed_input(OSHANDLE handle) { FlushConsoleInputBuffer(reinterpret_cast<HANDLE>(handle)); }

}  // namespace console::platform
