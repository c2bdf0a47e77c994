// What /proc says of a running child.
#include "proc_status.hpp"

#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "process.hpp"

namespace testsupport {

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
    return (file >> number) && (number == SYS_poll || number == SYS_ppoll);
}

}  // namespace detail

bool waits_in_read(pid_t pid, int fd) {
    // "<syscall number> <first argument> ..." while the process sleeps in a call;
    // "running" while it runs.
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first;
    if (!(file >> number >> first)) return false;
    return number == SYS_read && std::strtol(first.c_str(), nullptr, 16) == fd;
}

}  // namespace testsupport
