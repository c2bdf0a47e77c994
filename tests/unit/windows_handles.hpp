// Windows handles for the tests: a pipe, the null device, a scratch file, a
// handle on which every write fails, and the runtime's form of a handle.
#pragma once

#include "console/platform/windows/windows_api.hpp"

#include <string>

#include "console/platform.hpp"

inline console::platform::OSHANDLE handle_of(HANDLE handle) {
    return reinterpret_cast<console::platform::OSHANDLE>(handle);
}

inline void close_handle(console::platform::OSHANDLE handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// An anonymous pipe; either end may be closed early.
struct Pipe {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    Pipe() { CreatePipe(&read_end, &write_end, nullptr, 1 << 16); }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool made() const { return write_end != nullptr; }
    void close_reader() {
        if (read_end != nullptr) CloseHandle(read_end);
        read_end = nullptr;
    }
    void close_writer() {
        if (write_end != nullptr) CloseHandle(write_end);
        write_end = nullptr;
    }
    // Puts the bytes in the pipe, as another program would; false when not all went.
    bool put(const std::string& bytes) const {
        DWORD written = 0;
        return WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
    // Everything written so far; the writes were synchronous.
    std::string drain() const {
        std::string bytes;
        DWORD waiting = 0;
        while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
            char block[4096];
            DWORD got = 0;
            if (!ReadFile(read_end, block, sizeof block, &got, nullptr)) break;
            bytes.append(block, got);
        }
        return bytes;
    }
};

// A handle on which every write fails: a pipe whose reader has gone.
struct FailingWriter {
    Pipe pipe;
    FailingWriter() { pipe.close_reader(); }
    bool made() const { return pipe.made(); }
    console::platform::OSHANDLE handle() const { return handle_of(pipe.write_end); }
};

inline HANDLE null_device() {
    return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The null device in the form linux_handles.hpp gives it.
struct NullDevice {
    HANDLE device = null_device();
    NullDevice() = default;
    ~NullDevice() {
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;
    bool made() const { return device != INVALID_HANDLE_VALUE; }
    console::platform::OSHANDLE handle() const { return handle_of(device); }
};

// A scratch file that goes when its handle is closed.
inline HANDLE scratch_file() {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "cm", 0, path) == 0)
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

