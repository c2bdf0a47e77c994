// The standard handles as the process was given them, and one ReadFile or
// WriteFile for each request: a console, a file and a pipe all take the bytes
// as they are, with no translation.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"

namespace console::platform {

namespace {

HANDLE handle_of(OSHANDLE handle) { return reinterpret_cast<HANDLE>(handle); }

std::int32_t last_error() { return static_cast<std::int32_t>(GetLastError()); }

}  // namespace

OSHANDLE std_handle(STDSTREAM which) {
    DWORD id = STD_INPUT_HANDLE;
    switch (which) {
        case STDSTREAM::INPUT: id = STD_INPUT_HANDLE; break;
        case STDSTREAM::OUTPUT: id = STD_OUTPUT_HANDLE; break;
        case STDSTREAM::ERROR: id = STD_ERROR_HANDLE; break;
    }
    return reinterpret_cast<OSHANDLE>(GetStdHandle(id));
}

bool is_character_device(OSHANDLE handle) { return GetFileType(handle_of(handle)) == FILE_TYPE_CHAR; }

IORESULT read(OSHANDLE handle, char* buffer, std::int32_t length) {
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), buffer, static_cast<DWORD>(length), &got, nullptr)) return {0, last_error()};
    return {static_cast<std::int32_t>(got), 0};
}

IORESULT write(OSHANDLE handle, const char* bytes, std::int32_t count) {
    DWORD written = 0;
    if (!WriteFile(handle_of(handle), bytes, static_cast<DWORD>(count), &written, nullptr))
        return {0, last_error()};
    return {static_cast<std::int32_t>(written), 0};
}

}  // namespace console::platform
