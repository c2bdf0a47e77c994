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
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "files.hpp"
#include "launched.hpp"
#include "runner.hpp"
#include "tools.hpp"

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

// The program's command line (runner.hpp), with storage holding its words.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage = command_line(program, args);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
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

// Ends a child that may still run, and waits for it.
void kill_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int pipe_bytes_waiting(int fd) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// No write of a block fits in the pipe any more.
bool pipe_is_full(int fd) { return pipe_bytes_waiting(fd) >= fcntl(fd, F_GETPIPE_SZ); }

// Starts program through the launcher; fails the test when it cannot.
Launched launch_or_fail(const std::string& program, const std::vector<std::string>& args,
                        const std::function<void()>& setup) {
    const Launched launched = launch(program, args, setup);
    EXPECT_GT(launched.launcher, 0) << "cannot start " << program << ": " << std::strerror(errno);
    return launched;
}

// The program's three pipes as this side holds them: its input to write,
// its output and error to read; -1 where there is none.
struct Pipes {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Sends what produce makes into the program's input, and hands what comes
// on its output and error to the consumers, until all three pipes are done
// with or the deadline has passed; true when they are done with. With
// one_byte_at_a_time the next byte goes only once the program has taken the
// last. Closes what it finishes; the rest is left to the caller.
bool pump(Pipes& pipes, const Producer& produce, bool one_byte_at_a_time, bool slow_reader,
          const Consumer& on_output, const Consumer& on_error, Clock::time_point deadline,
          unsigned long long& input_bytes) {
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading before all input is sent
    // Never block on input while the program may be blocked on its output.
    if (pipes.in >= 0) set_nonblocking(pipes.in);
    auto finish = [](int& fd) {
        close(fd);
        fd = -1;
    };
    std::vector<char> chunk(1 << 20);
    size_t chunk_at = 0, chunk_end = 0;
    std::vector<char> buffer(1 << 20);
    while (pipes.in >= 0 || pipes.out >= 0 || pipes.err >= 0) {
        if (Clock::now() > deadline) return false;
        if (pipes.in >= 0 && chunk_at == chunk_end) {
            chunk_at = 0;
            chunk_end = produce(chunk.data(), one_byte_at_a_time ? 1 : chunk.size());
            if (chunk_end == 0) finish(pipes.in);
        }
        // One byte at a time: the next byte goes only once the last was read.
        const bool may_write = pipes.in >= 0 && (!one_byte_at_a_time || pipe_bytes_waiting(pipes.in) == 0);
        // A slow reader takes the output only when the pipe is full; it learns
        // of the program's end by the hang-up, whatever it polls for.
        const bool may_read = pipes.out >= 0 && (!slow_reader || pipe_is_full(pipes.out));
        pollfd fds[3];
        int count = 0;
        // Polled even when no byte may go, to learn that the program no longer
        // reads (POLLERR: its end of the pipe is closed).
        if (pipes.in >= 0) fds[count++] = {pipes.in, static_cast<short>(may_write ? POLLOUT : 0), 0};
        if (pipes.out >= 0) fds[count++] = {pipes.out, static_cast<short>(may_read ? POLLIN : 0), 0};
        if (pipes.err >= 0) fds[count++] = {pipes.err, POLLIN, 0};
        // While one byte waits in the pipe there is nothing to wait on but output;
        // look again soon for the reader having taken it.
        // So does a slow reader while the pipe fills.
        const int wait_ms = (pipes.in >= 0 && !may_write) || (pipes.out >= 0 && !may_read) ? 1 : 1000;
        if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) return true;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == pipes.in) {
                if (!(fds[i].revents & POLLOUT)) {
                    finish(pipes.in);  // the reader has gone: the rest stays unsent
                    continue;
                }
                const ssize_t n = write(pipes.in, chunk.data() + chunk_at, chunk_end - chunk_at);
                if (n > 0) {
                    chunk_at += static_cast<size_t>(n);
                    input_bytes += static_cast<unsigned long long>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    finish(pipes.in);  // the program no longer reads
                }
            } else {
                int& fd = fds[i].fd == pipes.out ? pipes.out : pipes.err;
                const ssize_t n = read(fd, buffer.data(), buffer.size());
                if (n > 0) {
                    (&fd == &pipes.out ? on_output : on_error)(std::string_view(buffer.data(), static_cast<size_t>(n)));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    finish(fd);
                }
            }
        }
    }
    return true;
}

// The end of a launched run: a run that did not end in time is killed and
// fails the test; the pipes still open are closed, and the program's end is
// taken from its launcher.
Ended end_run(Launched& launched, bool in_time, Pipes& pipes, const std::string& program, int timeout_seconds) {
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

namespace {

// /proc/<pid>/syscall names a call only while the process sleeps in it.
bool sleeps_in_poll(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return (file >> number) && (number == SYS_poll || number == SYS_ppoll);
}

}  // namespace

std::string program_path() { return program_from("CIJFERMENGER_PROGRAM", CIJFERMENGER_PATH); }

std::string scratch_dir() {
    const std::string dir = make_scratch_dir("cijfermenger-test");
    EXPECT_NE(dir, "") << "no scratch directory: " << std::strerror(errno);
    return dir;
}

RunResult run(const std::string& program, const std::string& input, const RunOptions& options) {
    RunResult result;
    const Input in = options.in;
    const Output out = options.out;
    const Output err = options.err;
    const std::string dir = scratch_dir();
    if (dir.empty()) return result;
    const std::string in_path = dir + "/input";
    const std::string out_path = dir + "/output";
    if (in == Input::FILE && !write_file(in_path, input)) {
        ADD_FAILURE() << "cannot write the input file " << in_path << ": " << std::strerror(errno);
        remove_scratch_dir(dir);
        return result;
    }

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
    rlimit file_size{};
    if (options.file_size_limit) file_size.rlim_cur = file_size.rlim_max = *options.file_size_limit;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : options.blocked_signals) sigaddset(&blocked, sig);
    // The slow reader's pipe holds one page: a few blocks fill it.
    if (options.slow_reader && out_pipe[0] >= 0) fcntl(out_pipe[0], F_SETPIPE_SZ, 4096);

    Launched launched = launch_or_fail(program, options.args, [&] {
        // In the child: only async-signal-safe calls until exec.
        if (options.file_size_limit) {
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &file_size);
        }
        // A blocked signal stays blocked across exec.
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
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
            case Output::DEV_NULL: {
                int fd = open("/dev/null", O_WRONLY);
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
        if (options.nonblocking_input) set_nonblocking(0);
        if (options.nonblocking_output) set_nonblocking(1);
    });
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    close(err_pipe[1]);

    Pipes pipes{in_pipe[1], out_pipe[0], err_pipe[0]};
    size_t sent = 0;
    const Producer from_input = [&](char* buffer, size_t capacity) {
        const size_t n = std::min(capacity, input.size() - sent);
        std::memcpy(buffer, input.data() + sent, n);
        sent += n;
        return n;
    };
    unsigned long long input_bytes = 0;
    const bool in_time = pump(
        pipes, from_input, in == Input::ONE_BYTE, options.slow_reader,
        [&](std::string_view bytes) { result.output.append(bytes); },
        [&](std::string_view bytes) { result.error.append(bytes); },
        Clock::now() + std::chrono::seconds(options.timeout_seconds), input_bytes);
    const Ended ended = end_run(launched, in_time, pipes, program, options.timeout_seconds);
    result.exit_status = ended.exit_status;
    result.signal = ended.signal;
    result.peak_memory_kb = ended.peak_memory_kb;
    if (out == Output::FILE) {
        EXPECT_TRUE(read_file(out_path, result.output)) << "cannot read back " << out_path;
    }
    remove_scratch_dir(dir);
    return result;
}

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args, bool nonblocking) {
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
        if (nonblocking) set_nonblocking(0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid_, 0);
}

Terminal::~Terminal() {
    kill_child(pid_);
    if (master_ >= 0) close(master_);
}

bool Terminal::type(const std::string& bytes) {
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

bool Terminal::wait_until_polling(int timeout_seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (Clock::now() < deadline) {
        if (sleeps_in_poll(pid_)) return true;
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
    Launched launched = launch_or_fail(program, args, [&] {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
    });
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    Pipes pipes{in_pipe[1], out_pipe[0], err_pipe[0]};
    const bool in_time = pump(
        pipes, produce, false, false,
        [&](std::string_view bytes) {
            result.output_bytes += bytes.size();
            consume(bytes);
        },
        [&](std::string_view bytes) {
            if (result.error.size() < 65536) result.error.append(bytes);
        },
        start + std::chrono::seconds(timeout_seconds), result.input_bytes);
    const Ended ended = end_run(launched, in_time, pipes, program, timeout_seconds);
    result.exit_status = ended.exit_status;
    result.signal = ended.signal;
    result.peak_memory_kb = ended.peak_memory_kb;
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
    kill_child(pid_);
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
        pollfd fd{in_, POLLOUT, 0};
        poll(&fd, 1, 100);
    }
    return true;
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

std::optional<SourcePlace> look_up(const std::string& program, unsigned long address) {
    const std::string tool = addr2line_path();
    if (tool.empty()) {
        ADD_FAILURE() << "no addr2line in this toolchain";
        return std::nullopt;
    }
    std::ostringstream hex;
    hex << "0x" << std::hex << address;
    const RunResult r = run(tool, "", {.args = {"-f", "-C", "-e", program, hex.str()}});
    // The routine on the first line, "file:line" on the second.
    static const std::regex said("(.*)\n(.*):([0-9]+)( \\(discriminator [0-9]+\\))?\n");
    std::smatch m;
    if (r.exit_status != 0 || !std::regex_match(r.output, m, said)) {
        ADD_FAILURE() << "addr2line -f -C -e " << program << " " << hex.str() << " gave status " << r.exit_status
                      << " and \"" << r.output << "\"" << r.error;
        return std::nullopt;
    }
    return SourcePlace{m[1], m[2], std::stoi(m[3])};
}

}  // namespace testsupport
