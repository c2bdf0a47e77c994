// The process: its entry and exit, its image and its own memory.
#include <cerrno>
#include <csignal>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

// Set by the linker: the program's ELF header and the end of its image.
extern "C" const char __ehdr_start[];
extern "C" const char _end[];

namespace console::platform {

void prepare_process() {
    // A write to a pipe whose reader has gone, or past the file-size limit,
    // fails as a write (and so with run-time error 101) instead of ending the
    // process with the output lost.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void exit_process(std::int32_t status) { _exit(status & 0xFF); }

IMAGE own_image() {
    const auto start = reinterpret_cast<std::uintptr_t>(__ehdr_start);
    IMAGE image{start, reinterpret_cast<std::uintptr_t>(_end), start};
    // The segment that maps the header says where it was linked: at 0 for a
    // position-independent program.
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(__ehdr_start);
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(__ehdr_start + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD && segments[i].p_offset == 0) {
            image.displacement = start - segments[i].p_vaddr;
            break;
        }
    }
    return image;
}

namespace {

// The bytes pass through a pipe: a write from memory that cannot be read
// fails with EFAULT instead of faulting. For a few bytes only: they must fit
// in the pipe.
bool read_through_pipe(std::uintptr_t address, void* out, std::size_t count) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const bool read = ::write(ends[1], reinterpret_cast<const void*>(address), count) ==
                          static_cast<ssize_t>(count) &&
                      ::read(ends[0], out, count) == static_cast<ssize_t>(count);
    close(ends[0]);
    close(ends[1]);
    return read;
}

}  // namespace

bool read_memory(std::uintptr_t address, void* out, std::size_t count) {
    iovec local{out, count};
    iovec remote{reinterpret_cast<void*>(address), count};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(count)) return true;
    // Where the system call is not there (qemu's user-mode emulation has
    // none), the reads go through a pipe.
    return errno == ENOSYS && read_through_pipe(address, out, count);
}

}  // namespace console::platform
