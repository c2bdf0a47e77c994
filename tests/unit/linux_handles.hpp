// Linux descriptors for the tests, in the form windows_handles.hpp gives
// Windows handles: a pipe, the null device, a descriptor on which every write
// fails, and the runtime's form of a handle.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/platform.hpp"

inline console::platform::OSHANDLE handle_of(int descriptor) {
    return static_cast<console::platform::OSHANDLE>(descriptor);
}

inline void close_handle(console::platform::OSHANDLE handle) { close(static_cast<int>(handle)); }

// A pipe whose reader never waits; either end may be closed early.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        read_end = fds[0];
        write_end = fds[1];
        fcntl(read_end, F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool made() const { return write_end >= 0; }
    void close_reader() {
        if (read_end >= 0) close(read_end);
        read_end = -1;
    }
    void close_writer() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
    // Puts the bytes in the pipe, as another program would; false when not all went.
    bool put(const std::string& bytes) const {
        return write(write_end, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Everything written so far; the writes were synchronous.
    std::string drain() const {
        std::string bytes;
        char block[4096];
        ssize_t n;
        while ((n = read(read_end, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
        return bytes;
    }
};

// The null device, a character device that takes every write.
struct NullDevice {
    int descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    NullDevice() = default;
    ~NullDevice() {
        if (descriptor >= 0) close(descriptor);
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;
    bool made() const { return descriptor >= 0; }
    console::platform::OSHANDLE handle() const { return handle_of(descriptor); }
};

// A descriptor on which every write fails: /dev/full. A pipe without reader
// would end the process with SIGPIPE here.
struct FailingWriter {
    int descriptor = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ~FailingWriter() {
        if (descriptor >= 0) close(descriptor);
    }
    FailingWriter() = default;
    FailingWriter(const FailingWriter&) = delete;
    FailingWriter& operator=(const FailingWriter&) = delete;
    bool made() const { return descriptor >= 0; }
    console::platform::OSHANDLE handle() const { return handle_of(descriptor); }
};
