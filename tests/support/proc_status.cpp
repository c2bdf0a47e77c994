// What /proc says of a running child.
#include "proc_status.hpp"

#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "process.hpp"

namespace testsupport {

namespace {

// The numbers of the calls a process sleeps in, as /proc names them: those of
// the process's own system-call table. A 32-bit x86 program on a 64-bit
// kernel has the i386 table; under a user-mode emulator the process is the
// emulator, with the machine's own.
struct CALLNUMBERS {
    long read, poll, ppoll;
};

constexpr CALLNUMBERS OWN_CALLS = {SYS_read,
#ifdef SYS_poll
                                   SYS_poll,
#else
                                   -1,
#endif
                                   SYS_ppoll};
constexpr CALLNUMBERS I386_CALLS = {3, 168, 309};

CALLNUMBERS calls_of(pid_t pid) {
#if defined(__x86_64__)
    // The ELF header of the process's program: its class and machine.
    std::ifstream exe("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
    char header[20] = {};
    if (exe.read(header, sizeof header) && header[4] == 1 && header[18] == 3 && header[19] == 0) return I386_CALLS;
#else
    (void)pid;
#endif
    return OWN_CALLS;
}

}  // namespace

namespace detail {

// The number of read calls the process has finished, or -1 when not known.
long reads_finished(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (file >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// /proc/<pid>/syscall names a call only while the process sleeps in it.
bool sleeps_in_poll(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    const CALLNUMBERS calls = calls_of(pid);
    return (file >> number) && (number == calls.poll || number == calls.ppoll);
}

}  // namespace detail

bool waits_in_read(pid_t pid, int fd) {
    // "<syscall number> <first argument> ..." while the process sleeps in a call;
    // "running" while it runs.
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first;
    if (!(file >> number >> first)) return false;
    return number == calls_of(pid).read && std::strtol(first.c_str(), nullptr, 16) == fd;
}

}  // namespace testsupport
