// The process: its entry and exit, the path of its own file and its own
// memory.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"

namespace console::platform {

namespace {

// Room for the longest path Windows knows, so that no path is cut short.
constexpr DWORD PATH_ROOM = 32768;
char path[PATH_ROOM];

}  // namespace

// A write to a pipe whose reader has gone already fails as a write.
void prepare_process() {}

void exit_process(std::int32_t status) { ExitProcess(static_cast<UINT>(status)); }

// Taken when it is first asked for, which is the first line lookup of a
// report. A path that does not fit stays empty: the reader then finds no
// file and the report stays plain.
const char* own_path() {
    if (path[0] == '\0') {
        const DWORD length = GetModuleFileNameA(nullptr, path, PATH_ROOM);
        if (length == 0 || length >= PATH_ROOM) path[0] = '\0';
    }
    return path;
}

bool read_memory(std::uintptr_t address, void* out, std::size_t count) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, count,
                             &copied) &&
           copied == count;
}

}  // namespace console::platform
