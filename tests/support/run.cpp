// run and run_streaming: the program's channels set up as asked, its bytes
// pumped through pipes, its end taken from the launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "children.hpp"
#include "files.hpp"
#include "process.hpp"
#include "pump.hpp"
#include "runner.hpp"

namespace testsupport {

using namespace detail;

// The built path is the fallback: a variable that is unset, or set but empty, leaves it in force.
std::string program_path() { return program_from("CIJFERMENGER_PROGRAM", CIJFERMENGER_PATH); }

// A failure is recorded without ending the test, so the caller must check for the empty string
// itself, as run does.
std::string scratch_dir() {
    const std::string dir = make_scratch_dir("cijfermenger-test");
    EXPECT_NE(dir, "") << "no scratch directory: " << std::strerror(errno);
    return dir;
}

// Files and pipes are made first, then the program is launched, the child's pipe ends are closed
// here, pump runs until the pipes are done or time is up, and end_run supplies the exit data. An
// early return hands back a result with no run behind it, the failure already recorded.
RunResult run(const std::string& program, const std::string& input, const RunOptions& options) {
    RunResult result;
    const Input in = options.in;
    const Output out = options.out;
    const Output err = options.err;
    const std::string dir = scratch_dir();
    if (dir.empty()) return result;
    const std::string in_path = dir + "/input";
    const std::string out_path = dir + "/output";
    // The file has to be complete before the launch, because the child opens it by its path.
    if (in == Input::FILE && !write_file(in_path, input)) {
        ADD_FAILURE() << "cannot write the input file " << in_path << ": " << std::strerror(errno);
        remove_scratch_dir(dir);
        return result;
    }

    // -1 marks an end that does not exist. Pipes uses the same mark, so pump passes over such a
    // channel.
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (in == Input::PIPE || in == Input::ONE_BYTE) {
        // Close-on-exec keeps the original descriptors out of the program; the copies that dup2
        // makes on 0, 1 and 2 lose the flag and stay. Otherwise the program would hold the write
        // end of its own input and never see that input end.
        EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    }
    if (out == Output::PIPE || out == Output::READER_GONE) {
        EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    // With the only read end closed before the launch, the program's first write already meets a
    // broken pipe.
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
    // Soft and hard limit are set alike, so an unprivileged program cannot raise its own limit
    // again.
    if (options.file_size_limit) file_size.rlim_cur = file_size.rlim_max = *options.file_size_limit;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : options.blocked_signals) sigaddset(&blocked, sig);
    // The slow reader's pipe holds one page: a few blocks fill it.
    if (options.slow_reader && out_pipe[0] >= 0) fcntl(out_pipe[0], F_SETPIPE_SZ, 4096);

    // The paths, the limit and the signal set are all prepared above, so that nothing has to be
    // allocated in here.
    Launched launched = launch_or_fail(program, options.args, [&] {
        // In the child: only async-signal-safe calls until exec.
        if (options.file_size_limit) {
            // An ignored signal would stay ignored across exec, and a write past the limit would
            // then fail with EFBIG instead of raising a deadly SIGXFSZ.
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
            // A directory opens without complaint, but reading from it fails with EISDIR: an input
            // error rather than an end of input.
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
            // Opening this device succeeds; it is the writes that fail, with ENOSPC.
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
        // Values other than CLOSED and DEV_FULL all end in the last branch. Only PIPE still has a
        // reader there.
        if (err == Output::CLOSED) {
            close(2);
        } else if (err == Output::DEV_FULL) {
            int fd = open("/dev/full", O_WRONLY);
            dup2(fd, 2);
            close(fd);
        } else {
            dup2(err_pipe[1], 2);  // read, or with its reader gone
        }
        // This comes after the redirections because the flag belongs to whatever 0 and 1 now refer
        // to. The test's own ends of the pipes are separate and do not change.
        if (options.nonblocking_input) set_nonblocking(0);
        if (options.nonblocking_output) set_nonblocking(1);
    });
    // These copies must go before pump starts. A write end kept open here would hide the end of
    // the output until the deadline, and a kept read end would hide that the program has stopped
    // reading.
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    close(err_pipe[1]);

    Pipes pipes{in_pipe[1], out_pipe[0], err_pipe[0]};
    size_t sent = 0;
    // Returning 0 tells pump to close the input. With "300\n" and a capacity of 1 the calls give
    // 1, 1, 1, 1 and then 0.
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
    // When time runs out pump leaves pipes open, so end_run is given both its verdict and the
    // pipes.
    const Ended ended = end_run(launched, in_time, pipes, program, options.timeout_seconds);
    result.exit_status = ended.exit_status;
    result.signal = ended.signal;
    result.peak_memory_kb = ended.peak_memory_kb;
    // No output pipe exists in this case, so the output is still empty here. It must be read
    // before the directory is removed.
    if (out == Output::FILE) {
        EXPECT_TRUE(read_file(out_path, result.output)) << "cannot read back " << out_path;
    }
    remove_scratch_dir(dir);
    return result;
}

// Output is counted and handed on, not stored, so its length is not bound by memory here. All
// three channels are always pipes.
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
    // Taken before the launch, so the time-out and the measured seconds both include the program's
    // start-up.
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
            // Text beyond the bound is dropped but still read, or a full error pipe would block
            // the program. The size is checked before appending, so at 65535 bytes one more whole
            // block is still kept.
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

}  // namespace testsupport
