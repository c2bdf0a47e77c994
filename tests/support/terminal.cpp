// Terminal: the program on a pseudo-terminal, as a user at the keyboard has it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "children.hpp"
#include "proc_status.hpp"
#include "process.hpp"
#include "pump.hpp"

namespace testsupport {

using namespace detail;

// The argument list and the settings are prepared before the fork, leaving the child little to do
// before exec.
Terminal::Terminal(const std::string& program, const std::vector<std::string>& args, bool nonblocking) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    termios settings{};
    cfmakeraw(&settings);
    // A terminal as a user has it: lines, echo, CR shown as CR LF.
    settings.c_iflag = ICRNL;
    // Each "\n" gains a "\r" on its way out, so a program's own "\r\n" arrives here as "\r\r\n".
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG;
    settings.c_cflag = CS8 | CREAD;
    // Ctrl-D at the start of a line ends the input; Ctrl-C, by way of ISIG, sends SIGINT.
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VERASE] = 127;
    settings.c_cc[VMIN] = 1;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    winsize size{24, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, &settings, &size);
    if (pid_ == 0) {
        // pump ignores SIGPIPE in the test process, and an ignored signal would stay so across
        // exec.
        signal(SIGPIPE, SIG_DFL);
        if (nonblocking) set_nonblocking(0);
        execv(argv[0], argv.data());
        // Leaves without running the test process's exit handlers or flushing its copied buffers.
        _exit(127);
    }
    EXPECT_GT(pid_, 0);
}

Terminal::~Terminal() {
    kill_child(pid_);
    if (master_ >= 0) close(master_);
}

bool Terminal::type(const std::string& bytes) {
    // Counted before the first byte goes out. Counted later, it could include the read that took
    // these bytes, and wait_until_reading would wait for one more.
    reads_before_typing_ = reads_finished(pid_);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "the terminal takes no more typing: " << std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// False means only that the program's side is gone; a time-out gives true, so callers keep their
// own deadline.
bool Terminal::fill(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;  // nothing yet; the program may still run
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the program's side is gone
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

// What follows the match stays pending: with "ab> cd" pending, a search for "> " returns "ab> "
// and leaves "cd". Without a match, everything pending is handed over and cleared.
std::string Terminal::read_until(const std::string& text, bool& found, int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        const size_t at = pending_.find(text);
        if (at != std::string::npos) {
            std::string upto = pending_.substr(0, at + text.size());
            pending_.erase(0, at + text.size());
            found = true;
            return upto;
        }
        if (Clock::now() > deadline || !fill(200)) break;
    }
    found = false;
    std::string all = pending_;
    pending_.clear();
    return all;
}

int Terminal::wait_for_end(std::string& rest, int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    // Keeps emptying the terminal, since a program blocked on its output could not end.
    while (Clock::now() < deadline && fill(200)) {
    }
    rest = pending_;
    pending_.clear();
    return reap(pid_, deadline, "the program on the terminal");
}

bool Terminal::wait_until_reading(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        // A read that was waiting when the last bytes were typed must have
        // returned first; otherwise the program has not seen them yet.
        const long reads = reads_finished(pid_);
        // A negative count cannot be compared, so the waiting read alone decides.
        if ((reads < 0 || reads > reads_before_typing_) && waits_in_read(pid_, 0)) return true;
        // Paces the loop and collects output for a later read_until.
        if (!fill(1)) return false;
    }
    return false;
}

// No read counts are compared here, so true does not show that the last typing was taken.
bool Terminal::wait_until_polling(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        if (sleeps_in_poll(pid_)) return true;
        if (!fill(1)) return false;
    }
    return false;
}

}  // namespace testsupport
