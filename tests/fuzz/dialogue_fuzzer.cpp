// The whole program on the fuzzer's bytes as its standard input, through
// pipes, one process per input. It must end with status 0, or 106 when the
// input holds a bad number; what it writes must be exactly the dialogue the
// plain model gives for that input, followed after a 106 by the four lines of
// the error report; nothing goes to standard error. The program is a build of
// its own with AddressSanitizer and UndefinedBehaviorSanitizer, whose reports
// go to standard error and so fail the check.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "reference.hpp"
#include "report_shape.hpp"

extern char** environ;

namespace {

struct Run {
    int status = -1;  // exit status, or -1 when a signal ended the process
    int signal = 0;
    std::string out;
    std::string err;
};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "dialogue_fuzzer: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

// Feeds the input while reading both outputs, so that neither side waits on a full pipe.
Run run_program(const std::string& input) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) broken("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char program[] = CIJFERMENGER_SANITIZED;
    char* argv[] = {program, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) broken("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    Run run;
    std::size_t sent = 0;
    int to_child = in[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    int from_child[2] = {out[0], err[0]};
    std::string* into[2] = {&run.out, &run.err};
    while (to_child >= 0 || from_child[0] >= 0 || from_child[1] >= 0) {
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_child[0], POLLIN, 0}, {from_child[1], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            broken("poll");
        }
        if (to_child >= 0 && fds[0].revents != 0) {
            const ssize_t n = write(to_child, input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            // The program may end without reading all of it (a bad number).
            if (sent == input.size() || (n < 0 && errno == EPIPE) || (fds[0].revents & POLLERR)) {
                close(to_child);
                to_child = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (from_child[i] < 0 || fds[i + 1].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(from_child[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(from_child[i]);
                from_child[i] = -1;
            }
        }
    }
    int wstatus;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR) broken("waitpid");
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    else run.signal = WTERMSIG(wstatus);
    return run;
}

std::string shown(const std::string& bytes) {
    std::string text;
    for (unsigned char b : bytes) {
        if (b >= 32 && b < 127 && b != '\\') {
            text += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
    }
    return text;
}

[[noreturn]] void mismatch(const std::string& what, const std::string& input, const Run& run) {
    std::fprintf(stderr,
                 "dialogue_fuzzer: %s\ninput: %s\nstatus %d, signal %d\nstandard output: %s\n"
                 "standard error: %s\n",
                 what.c_str(), shown(input).c_str(), run.status, run.signal, shown(run.out).c_str(),
                 run.err.c_str());
    std::abort();
}

// What is wrong with the four lines of the report of run-time error 106 in
// the dialogue (the header with the error address, that address located in
// main, the frame line of main's caller, an empty line), or "". The source
// name is as the build recorded it: clang puts the build's folder in front.
std::string report_fault(const std::string& text) {
    report::MainReport parsed;
    const std::string problem = report::parse_main_report(text, parsed, report::Sources::BEHIND_A_FOLDER);
    if (!problem.empty()) return problem;
    if (parsed.code != fuzzref::INVALID_NUMBER) return "the report's code is " + std::to_string(parsed.code);
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A program that stops early closes its input: the write fails, it does not kill us.
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Run run = run_program(input);
    const fuzzref::Dialogue expected = fuzzref::dialogue(input);

    if (run.signal != 0) mismatch("ended by signal " + std::to_string(run.signal), input, run);
    if (!run.err.empty()) mismatch("wrote on standard error", input, run);
    if (run.status != expected.status)
        mismatch("exit status " + std::to_string(run.status) + ", expected " + std::to_string(expected.status), input, run);
    if (run.out.compare(0, expected.output.size(), expected.output) != 0) {
        std::size_t i = 0;
        while (i < run.out.size() && i < expected.output.size() && run.out[i] == expected.output[i]) ++i;
        mismatch("output differs from the dialogue at byte " + std::to_string(i) + "; expected: " +
                     shown(expected.output),
                 input, run);
    }
    const std::string rest = run.out.substr(std::min(run.out.size(), expected.output.size()));
    if (expected.status == 0) {
        if (run.out.size() != expected.output.size()) mismatch("more output than the dialogue's", input, run);
    } else if (const std::string fault = report_fault(rest); !fault.empty()) {
        mismatch(fault, input, run);
    }
    return 0;
}
