#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

std::string read_file(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

void write_file(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
    close(fd);
}

int status_of(int wstatus, int& signal) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return -1;
}

int pipe_bytes_waiting(int fd) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

}  // namespace

std::string program_path() { return CIJFERMENGER_PATH; }

std::string scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cijfermenger-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    return made ? made : "/tmp";
}

RunResult run(const std::string& program, const std::string& input, Input in, Output out,
              const std::vector<std::string>& args, int timeout_seconds) {
    RunResult result;
    const std::string dir = scratch_dir();
    const std::string in_path = dir + "/input";
    const std::string out_path = dir + "/output";
    if (in == Input::FILE) write_file(in_path, input);

    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (in == Input::PIPE || in == Input::ONE_BYTE) {
        EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    }
    if (out == Output::PIPE || out == Output::READER_GONE) {
        EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    if (out == Output::READER_GONE) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child: only async-signal-safe calls until exec.
        switch (in) {
            case Input::PIPE:
            case Input::ONE_BYTE: dup2(in_pipe[0], 0); break;
            case Input::FILE: {
                int fd = open(in_path.c_str(), O_RDONLY);
                dup2(fd, 0);
                close(fd);
                break;
            }
            case Input::CLOSED: close(0); break;
        }
        switch (out) {
            case Output::PIPE:
            case Output::READER_GONE: dup2(out_pipe[1], 1); break;
            case Output::FILE: {
                int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 1);
                close(fd);
                break;
            }
            case Output::DEV_FULL: {
                int fd = open("/dev/full", O_WRONLY);
                dup2(fd, 1);
                close(fd);
                break;
            }
            case Output::CLOSED: close(1); break;
        }
        dup2(err_pipe[1], 2);
        // The test itself may ignore SIGPIPE; the program must start with defaults.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    close(err_pipe[1]);

    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    size_t written = 0;
    if (in_fd >= 0 && input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading before all input is sent
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool timed_out = false;
    while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        if (Clock::now() > deadline) {
            timed_out = true;
            break;
        }
        pollfd fds[3];
        int count = 0;
        // One byte at a time: the next byte goes only once the last was read.
        const bool may_write = in_fd >= 0 && (in != Input::ONE_BYTE || pipe_bytes_waiting(in_fd) == 0);
        if (may_write) fds[count++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        // While one byte waits in the pipe there is nothing to wait on but output;
        // look again soon for the reader having taken it.
        const int wait_ms = (in_fd >= 0 && !may_write) ? 1 : 1000;
        if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const size_t chunk = in == Input::ONE_BYTE ? 1 : std::min<size_t>(65536, input.size() - written);
                ssize_t n = write(in_fd, input.data() + written, chunk);
                if (n > 0) written += static_cast<size_t>(n);
                if (n < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                char buffer[65536];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                std::string& sink = fds[i].fd == out_fd ? result.output : result.error;
                if (n > 0) {
                    sink.append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    if (timed_out) {
        kill(pid, SIGKILL);
        ADD_FAILURE() << program << " did not end within " << timeout_seconds << " s";
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.exit_status = status_of(wstatus, result.signal);
    if (out == Output::FILE) result.output = read_file(out_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    rmdir(dir.c_str());
    return result;
}

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    termios settings{};
    cfmakeraw(&settings);
    // A terminal as a user has it: lines, echo, CR shown as CR LF.
    settings.c_iflag = ICRNL;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG;
    settings.c_cflag = CS8 | CREAD;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VERASE] = 127;
    settings.c_cc[VMIN] = 1;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    winsize size{24, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, &settings, &size);
    if (pid_ == 0) {
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid_, 0);
}

Terminal::~Terminal() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void Terminal::type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

bool Terminal::fill(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;  // nothing yet; the program may still run
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the program's side is gone
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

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
    while (Clock::now() < deadline && fill(200)) {
    }
    rest = pending_;
    pending_.clear();
    int wstatus = 0;
    pid_t done = 0;
    while (Clock::now() < deadline && (done = waitpid(pid_, &wstatus, WNOHANG)) == 0) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 50);
    }
    if (done != pid_) {
        ADD_FAILURE() << "the program on the terminal did not end";
        return -1;
    }
    pid_ = -1;
    int signal = 0;
    return status_of(wstatus, signal);
}

}  // namespace testsupport
