// PipeSession: the program on pipes that the test fills and looks at piece
// by piece.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "children.hpp"
#include "process.hpp"
#include "pump.hpp"

namespace testsupport {

using namespace detail;

PipeSession::PipeSession(const std::string& program, const std::vector<std::string>& args) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    // Both pipes close on exec; the copies that dup2 makes do not, so the program keeps just
    // descriptors 0 and 1 of them.
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid_, 0);
    // The child's ends must go: while this process held the write end of the output, drain would
    // never meet its end, and while it held the read end of the input, send would not notice that
    // the program had stopped reading.
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    // Writing to a program that has gone then fails with EPIPE, which send reports, instead of
    // ending the test process. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    set_nonblocking(in_);
    set_nonblocking(out_);
}

PipeSession::~PipeSession() {
    // After a successful wait_for_end pid_ is -1 and this does nothing.
    kill_child(pid_);
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

// Moves all output available now into pending_ without blocking. EAGAIN means the program may
// write more, so out_ stays open; end of output or another error closes it and sets it to -1,
// which the other methods take as finished.
void PipeSession::drain() {
    char buffer[65536];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
        }
        if (n <= 0) break;
        pending_.append(buffer, static_cast<size_t>(n));
    }
    if (out_ >= 0) {
        close(out_);  // the end of the output
        out_ = -1;
    }
}

bool PipeSession::send(const std::string& bytes) {
    if (in_ < 0) {
        ADD_FAILURE() << "input already closed";
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            ADD_FAILURE() << "the program no longer reads";
            return false;
        }
        // The pipe is full: let the program go on, taking what it writes meanwhile.
        drain();
        // The wait is cut off after 100 ms so that drain runs again: a program stuck on a full
        // output pipe would otherwise never get round to reading its input.
        pollfd fd{in_, POLLOUT, 0};
        poll(&fd, 1, 100);
    }
    return true;
}

bool PipeSession::wait_until_reading(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        // Emptying the output first frees a program that is blocked writing and so could not reach
        // its next read.
        drain();
        // Both conditions are needed: a read on descriptor 0 is a real wait only if no sent bytes
        // are left in the pipe for it.
        if ((in_ < 0 || pipe_bytes_waiting(in_) == 0) && waits_in_read(pid_, 0)) return true;
        // WNOWAIT leaves an ended child to be reaped by reap or kill_child. With WNOHANG, si_pid
        // stays 0 while the child runs.
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            return false;
        // Nothing to wait on but the program's own progress: look again shortly.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 1);
    }
    return false;
}

std::string PipeSession::take_output() {
    drain();
    std::string taken;
    // The swap also empties pending_, so each byte is handed out once.
    taken.swap(pending_);
    return taken;
}

void PipeSession::close_input() {
    if (in_ >= 0) close(in_);
    // The -1 makes a second call harmless and a later send fail the test.
    in_ = -1;
}

int PipeSession::wait_for_end(std::string& rest, int timeout_seconds) {
    // One deadline covers both the rest of the output and the exit, so reap gets only the time
    // that is left.
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (out_ >= 0 && Clock::now() < deadline) {
        drain();
        if (out_ >= 0) {
            pollfd fd{out_, POLLIN, 0};
            // Wakes at output or hang-up, and at least every 200 ms to check the deadline.
            poll(&fd, 1, 200);
        }
    }
    rest = take_output();
    return reap(pid_, deadline, "the program on the pipes");
}

}  // namespace testsupport
