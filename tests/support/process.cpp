#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A test started with a standard descriptor closed would hand that number to
// the first pipe it makes, and the child's redirections would trip over it:
// give each closed one /dev/null first.
const bool standard_descriptors_open = [] {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return false;
    return true;
}();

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

// Waits for the child to end, until the deadline; its exit status (-1 when a
// signal ended it), or -1 and a test failure when it did not end in time.
int reap(pid_t& pid, Clock::time_point deadline, const char* who) {
    int wstatus = 0;
    pid_t done = 0;
    while (Clock::now() < deadline && (done = waitpid(pid, &wstatus, WNOHANG)) == 0) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
    if (done != pid) {
        ADD_FAILURE() << who << " did not end";
        return -1;
    }
    pid = -1;
    int signal = 0;
    return status_of(wstatus, signal);
}

int pipe_bytes_waiting(int fd) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A program started through the launcher, which reports its wait status and
// peak memory on a pipe of its own.
struct Measured {
    pid_t launcher = -1;  // also the process group of launcher and program
    int report = -1;
};

// Forks; the child runs setup (async-signal-safe calls only), then becomes
// the launcher of program in a process group of its own.
Measured start_measured(const std::string& program, const std::vector<std::string>& args,
                        const std::function<void()>& setup) {
    Measured m;
    int report[2] = {-1, -1};
    EXPECT_EQ(pipe2(report, O_CLOEXEC), 0);
    std::vector<std::string> storage;
    std::vector<std::string> all{std::to_string(report[1]), program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(TESTSUPPORT_LAUNCH_PATH, all, storage);
    m.launcher = fork();
    if (m.launcher == 0) {
        setpgid(0, 0);
        setup();
        // The report end must outlive the exec.
        fcntl(report[1], F_SETFD, 0);
        // The test itself may ignore SIGPIPE; the program must start with defaults.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(m.launcher, 0);
    close(report[1]);
    m.report = report[0];
    return m;
}

void kill_measured(const Measured& m) {
    if (m.launcher > 0) kill(-m.launcher, SIGKILL);
}

// Waits for the launcher and takes the program's status and peak from it.
void finish_measured(Measured& m, int& exit_status, int& signal, long& peak_kb) {
    int wstatus = 0;
    while (waitpid(m.launcher, &wstatus, 0) < 0 && errno == EINTR) {
    }
    std::string report;
    char buffer[128];
    ssize_t n;
    while ((n = read(m.report, buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(m.report);
    m.report = -1;
    int program_status = 0;
    long peak = 0;
    std::istringstream fields(report);
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && (fields >> program_status >> peak)) {
        exit_status = status_of(program_status, signal);
        peak_kb = peak;
    } else {
        // The launcher itself failed or was killed: its own status is all there is.
        exit_status = status_of(wstatus, signal);
        peak_kb = 0;
    }
}

// The number of read calls the process has finished, or -1 when not known.
long reads_finished(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (file >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

}  // namespace

bool waits_in_read(pid_t pid, int fd) {
    // "<syscall number> <first argument> ..." while the process sleeps in a call;
    // "running" while it runs.
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first;
    if (!(file >> number >> first)) return false;
    return number == SYS_read && std::strtol(first.c_str(), nullptr, 16) == fd;
}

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
              const std::vector<std::string>& args, int timeout_seconds, Output err) {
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
    // Standard error: a pipe that is read, or broken as standard output can be.
    if (err != Output::PIPE) {
        close(err_pipe[0]);
        err_pipe[0] = -1;
    }

    const Measured measured = start_measured(program, args, [&] {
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
            case Input::DIRECTORY: {
                int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                dup2(fd, 0);
                close(fd);
                break;
            }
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
        if (err == Output::CLOSED) {
            close(2);
        } else if (err == Output::DEV_FULL) {
            int fd = open("/dev/full", O_WRONLY);
            dup2(fd, 2);
            close(fd);
        } else {
            dup2(err_pipe[1], 2);  // read, or with its reader gone
        }
    });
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
    // Never block on input while the program may be blocked on its output.
    if (in_fd >= 0) set_nonblocking(in_fd);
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
        // Polled even when no byte may go, to learn that the program no longer
        // reads (POLLERR: its end of the pipe is closed).
        if (in_fd >= 0) fds[count++] = {in_fd, static_cast<short>(may_write ? POLLOUT : 0), 0};
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        // While one byte waits in the pipe there is nothing to wait on but output;
        // look again soon for the reader having taken it.
        const int wait_ms = (in_fd >= 0 && !may_write) ? 1 : 1000;
        if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                if (!(fds[i].revents & POLLOUT)) {
                    close(in_fd);  // the reader has gone: the rest stays unsent
                    in_fd = -1;
                    continue;
                }
                const size_t chunk = in == Input::ONE_BYTE ? 1 : std::min<size_t>(65536, input.size() - written);
                ssize_t n = write(in_fd, input.data() + written, chunk);
                if (n > 0) written += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                char buffer[65536];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                std::string& sink = fds[i].fd == out_fd ? result.output : result.error;
                if (n > 0) {
                    sink.append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    if (timed_out) {
        kill_measured(measured);
        ADD_FAILURE() << program << " did not end within " << timeout_seconds << " s";
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    Measured done = measured;
    finish_measured(done, result.exit_status, result.signal, result.peak_memory_kb);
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
    reads_before_typing_ = reads_finished(pid_);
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
    return reap(pid_, deadline, "the program on the terminal");
}

bool Terminal::wait_until_reading(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        // A read that was waiting when the last bytes were typed must have
        // returned first; otherwise the program has not seen them yet.
        const long reads = reads_finished(pid_);
        if ((reads < 0 || reads > reads_before_typing_) && waits_in_read(pid_, 0)) return true;
        if (!fill(1)) return false;
    }
    return false;
}

StreamResult run_streaming(const std::string& program, const Producer& produce, const Consumer& consume,
                           int timeout_seconds, const std::vector<std::string>& args) {
    StreamResult result;
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    // Larger pipes mean fewer wake-ups; the program's own reads and writes stay
    // as they are. Where the system refuses, the default size serves as well.
    fcntl(in_pipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(out_pipe[1], F_SETPIPE_SZ, 1 << 20);
    const auto start = Clock::now();
    Measured measured = start_measured(program, args, [&] {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
    });
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    signal(SIGPIPE, SIG_IGN);
    set_nonblocking(in_fd);

    std::vector<char> chunk(1 << 20);
    size_t chunk_at = 0, chunk_end = 0;
    std::vector<char> buffer(1 << 20);
    const auto deadline = start + std::chrono::seconds(timeout_seconds);
    bool timed_out = false;
    while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        if (Clock::now() > deadline) {
            timed_out = true;
            break;
        }
        if (in_fd >= 0 && chunk_at == chunk_end) {
            chunk_at = 0;
            chunk_end = produce(chunk.data(), chunk.size());
            if (chunk_end == 0) {
                close(in_fd);
                in_fd = -1;
            }
        }
        pollfd fds[3];
        int count = 0;
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(count), 1000) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n = write(in_fd, chunk.data() + chunk_at, chunk_end - chunk_at);
                if (n > 0) {
                    chunk_at += static_cast<size_t>(n);
                    result.input_bytes += static_cast<unsigned long long>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    close(in_fd);  // the program no longer reads
                    in_fd = -1;
                }
            } else {
                const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
                if (n > 0) {
                    if (fds[i].fd == out_fd) {
                        result.output_bytes += static_cast<unsigned long long>(n);
                        consume(std::string_view(buffer.data(), static_cast<size_t>(n)));
                    } else if (result.error.size() < 65536) {
                        result.error.append(buffer.data(), static_cast<size_t>(n));
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(fds[i].fd);
                    (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    if (timed_out) {
        kill_measured(measured);
        ADD_FAILURE() << program << " did not end within " << timeout_seconds << " s";
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    finish_measured(measured, result.exit_status, result.signal, result.peak_memory_kb);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

PipeSession::PipeSession(const std::string& program, const std::vector<std::string>& args) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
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
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    signal(SIGPIPE, SIG_IGN);
    set_nonblocking(in_);
    set_nonblocking(out_);
}

PipeSession::~PipeSession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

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

void PipeSession::send(const std::string& bytes) {
    ASSERT_GE(in_, 0) << "input already closed";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EINTR)) << "the program no longer reads";
        // The pipe is full: let the program go on, taking what it writes meanwhile.
        drain();
        pollfd fd{in_, POLLOUT, 0};
        poll(&fd, 1, 100);
    }
}

bool PipeSession::wait_until_reading(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        drain();
        if ((in_ < 0 || pipe_bytes_waiting(in_) == 0) && waits_in_read(pid_, 0)) return true;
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
    taken.swap(pending_);
    return taken;
}

void PipeSession::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

int PipeSession::wait_for_end(std::string& rest, int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (out_ >= 0 && Clock::now() < deadline) {
        drain();
        if (out_ >= 0) {
            pollfd fd{out_, POLLIN, 0};
            poll(&fd, 1, 200);
        }
    }
    rest = take_output();
    return reap(pid_, deadline, "the program on the pipes");
}

}  // namespace testsupport
