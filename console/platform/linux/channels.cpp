// The standard handles are descriptors 0 to 2; one read or write system call
// per request, made again when a signal interrupted it.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "console/platform.hpp"

namespace console::platform {

OSHANDLE std_handle(STDSTREAM which) {
    switch (which) {
        case STDSTREAM::INPUT: return STDIN_FILENO;
        case STDSTREAM::OUTPUT: return STDOUT_FILENO;
        case STDSTREAM::ERROR: return STDERR_FILENO;
    }
    return ~OSHANDLE{0};
}

bool is_character_device(OSHANDLE handle) {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return false;
    return S_ISCHR(st.st_mode);
}

IORESULT read(OSHANDLE handle, char* buffer, std::int32_t length) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle), buffer, static_cast<std::size_t>(length));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return {0, errno};
    return {static_cast<std::int32_t>(got), 0};
}

IORESULT write(OSHANDLE handle, const char* bytes, std::int32_t count) {
    ssize_t written;
    do {
        written = ::write(static_cast<int>(handle), bytes, static_cast<std::size_t>(count));
    } while (written < 0 && errno == EINTR);
    if (written < 0) return {0, errno};
    return {static_cast<std::int32_t>(written), 0};
}

}  // namespace console::platform
