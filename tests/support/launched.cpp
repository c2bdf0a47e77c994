/*
 * Starts a program through the launcher and later collects how it ended. launch passes the
 * launcher the number of a pipe's write end, and wait_for_launched reads the report from the other
 * end after the launcher has exited. The Launched value carries the process number and the read
 * end between the two calls, and the wait resets both to -1. To stop a run early, kill_launched
 * must come before that wait.
 */
#include "launched.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <utility>

#include "runner.hpp"

namespace testsupport {

namespace {

void take_status(int wstatus, Ended& ended) {
    if (WIFEXITED(wstatus)) {
        ended.exit_status = WEXITSTATUS(wstatus);
    } else {
        ended.exit_status = -1;
        ended.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
}

}  // namespace

Launched launch(const std::string& program, const std::vector<std::string>& args,
                const std::function<void()>& setup) {
    Launched launched;
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) return launched;
    // All words are built before the fork, so the child need not allocate memory. The launcher
    // gets its report descriptor as text, then the program's command line.
    std::vector<std::string> words{TESTSUPPORT_LAUNCH_PATH, std::to_string(report[1])};
    for (std::string& word : command_line(program, args)) words.push_back(std::move(word));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    launched.launcher = fork();
    if (launched.launcher == 0) {
        // The new group takes the launcher's process number, which lets kill_launched reach
        // launcher and program with one signal.
        setpgid(0, 0);
        setup();
        // The report end must outlive the exec.
        fcntl(report[1], F_SETFD, 0);
        // An ignored signal stays ignored across exec, so the default must be restored here.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With this copy left open, the read in wait_for_launched would never see the end of the
    // report.
    close(report[1]);
    if (launched.launcher < 0) {
        close(report[0]);
        return launched;
    }
    launched.report = report[0];
    return launched;
}

void kill_launched(const Launched& launched) {
    if (launched.launcher > 0) kill(-launched.launcher, SIGKILL);
}

Ended wait_for_launched(Launched& launched) {
    Ended ended;
    if (launched.launcher <= 0) return ended;
    int wstatus = 0;
    while (waitpid(launched.launcher, &wstatus, 0) < 0 && errno == EINTR) {
    }
    launched.launcher = -1;
    std::string report;
    char buffer[128];
    ssize_t n;
    while ((n = read(launched.report, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(launched.report);
    launched.report = -1;
    int program_status = 0;
    long peak = 0;
    std::istringstream fields(report);
    // The first field is a raw wait status: on Linux "768 5120" means exit status 3 and a peak of
    // 5120 kB, and a first field of 11 means ended by signal 11. After kill_launched the
    // launcher's own status gives signal 9, and the peak stays 0.
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && (fields >> program_status >> peak)) {
        take_status(program_status, ended);
        ended.peak_memory_kb = peak;
    } else {
        // The launcher itself failed or was killed: its own status is all there is.
        take_status(wstatus, ended);
    }
    return ended;
}

}  // namespace testsupport
