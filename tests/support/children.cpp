// Starting, waiting for and ending the program under test.
#include "children.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pump.hpp"
#include "runner.hpp"

namespace testsupport::detail {

namespace {

// A test started with a standard descriptor closed would hand that number to
// the first pipe it makes, and the child's redirections would trip over it:
// give each closed one /dev/null first.
const bool standard_descriptors_open = [] {
    // The numbers go upwards because open gives the lowest free descriptor: with 0 and 1 closed,
    // the first open yields 0 and the next 1, each equal to fd. Any other result makes the
    // constant false.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return false;
    return true;
}();

int status_of(int wstatus, int& signal) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return -1;
}

}  // namespace

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    // The pointers gathered below lead into storage's strings, so the caller must keep storage
    // alive and unchanged until the exec.
    storage = command_line(program, args);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

int reap(pid_t& pid, Clock::time_point deadline, const char* who) {
    int wstatus = 0;
    pid_t done = 0;
    // WNOHANG gives 0 while the child still runs. The deadline is tested first, so once it has
    // passed no further waitpid is made.
    while (Clock::now() < deadline && (done = waitpid(pid, &wstatus, WNOHANG)) == 0) {
        // With no descriptors to watch, poll is a plain sleep of 20 ms.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
    if (done != pid) {
        ADD_FAILURE() << who << " did not end";
        return -1;
    }
    // The child is reaped and its number may be used again; -1 makes a later kill_child on it do
    // nothing.
    pid = -1;
    int signal = 0;
    return status_of(wstatus, signal);
}

void kill_child(pid_t pid) {
    // kill takes 0 as the caller's own process group and -1 as every process it may signal, so
    // neither may get through.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

Launched launch_or_fail(const std::string& program, const std::vector<std::string>& args,
                        const std::function<void()>& setup) {
    const Launched launched = launch(program, args, setup);
    EXPECT_GT(launched.launcher, 0) << "cannot start " << program << ": " << std::strerror(errno);
    return launched;
}

Ended end_run(Launched& launched, bool in_time, Pipes& pipes, const std::string& program, int timeout_seconds) {
    // The kill must come first, since wait_for_launched has no deadline of its own.
    if (!in_time) {
        kill_launched(launched);
        ADD_FAILURE() << program << " did not end within " << timeout_seconds << " s";
    }
    for (int* fd : {&pipes.in, &pipes.out, &pipes.err}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    return wait_for_launched(launched);
}

}  // namespace testsupport::detail
