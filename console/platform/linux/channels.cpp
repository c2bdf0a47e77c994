// The standard handles are descriptors 0 to 2. A read or a write is one
// system call, made again when a signal interrupted it, and after a wait
// when the descriptor is non-blocking and not ready: the open file is shared
// with whoever started the program, so its flags stay as they are.
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/platform.hpp"

namespace console::platform {

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until the descriptor is ready; whatever the wait ends with, the call
// that follows tells it.
void wait_until_ready(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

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
    const int fd = static_cast<int>(handle);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(length));
        if (got >= 0) return {static_cast<std::int32_t>(got), 0};
        if (errno == EINTR) continue;
        if (!would_block(errno)) return {0, errno};
        wait_until_ready(fd, POLLIN);
    }
}

namespace {

// Synchronous: all of the bytes, or the error that stopped them. A short
// count from the OS is followed by a write of the rest, which takes it or
// says why not (a full disk, a file-size limit). Takes over from the first
// call's result.
[[gnu::noinline]] IORESULT finish_write(int fd, const char* bytes, std::int32_t count, ssize_t written) {
    std::int32_t done = 0;
    for (;;) {
        if (written > 0) {
            done += static_cast<std::int32_t>(written);
            if (done >= count) return {done, 0};
        } else if (written == 0) {
            return {done, 0};
        } else if (errno == EINTR) {
            // made again
        } else if (would_block(errno)) {
            wait_until_ready(fd, POLLOUT);
        } else {
            return {done, errno};
        }
        written = ::write(fd, bytes + done, static_cast<std::size_t>(count - done));
    }
}

}  // namespace

IORESULT write(OSHANDLE handle, const char* bytes, std::int32_t count) {
    const int fd = static_cast<int>(handle);
    const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(count));
    if (written == count) return {count, 0};
    return finish_write(fd, bytes, count, written);
}

}  // namespace console::platform
