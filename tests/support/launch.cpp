// testsupport_launch REPORT_FD PROGRAM [ARGS...]
//
// Starts PROGRAM as its own child with the standard channels it was given,
// waits for it, and writes "<wait status> <peak resident kB>" to REPORT_FD.
//
// Why a process of its own: the peak that wait4 reports for a child includes
// what the child held before its exec, and a child forked straight from a test
// would carry the test's own memory. Forked from this small process, the
// figure is the program's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 125;
    const int report = std::atoi(argv[1]);
    fcntl(report, F_SETFD, FD_CLOEXEC);
    const pid_t pid = fork();
    if (pid < 0) return 126;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    // Hold none of the program's channels: a pipe must see its end (or its
    // reader gone) exactly when the program lets go of it.
    close(0);
    close(1);
    close(2);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 126;
    }
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%d %ld\n", status, usage.ru_maxrss);
    if (write(report, line, static_cast<size_t>(n)) != n) return 126;
    return 0;
}
