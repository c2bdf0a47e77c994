// The process: its entry and exit, and its own memory. (The path of its own
// file is own_path.cpp's.)
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

// A write to a pipe whose reader has gone already fails as a write.
void prepare_process() {}

void exit_process(std::int32_t status) { ExitProcess(static_cast<UINT>(status)); }

bool read_memory(std::uintptr_t address, void* out, std::size_t count) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, count,
                             &copied) &&
           copied == count;
}

}  // namespace console::platform
