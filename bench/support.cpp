/*
 * Runs programs with files as their standard channels, measures them, and builds the number
 * dialogue they are fed and checked against. run_child spawns and waits directly, for times and
 * exit state; peak_memory_kb goes through the test support's launcher instead. random_numbers
 * feeds both dialogue_input and dialogue_output, so the two texts match only when given the same
 * list. System and helper failures mostly surface as std::runtime_error with the errno text;
 * pin_to_one_cpu reports by its return value.
 */
#include "support.hpp"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>

#include "files.hpp"
#include "launched.hpp"
#include "program_texts.hpp"

// POSIX leaves this declaration to the program; run_child hands the child this process's
// environment through it.
extern char** environ;

namespace bench {

namespace {

// With O_CLOEXEC the child does not inherit these descriptors themselves, only the copies that
// dup2 makes at 0, 1 and 2, since dup2 clears the flag. The mode 0644 matters only with O_CREAT.
int open_or_throw(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const std::string& in_path,
                   const std::string& out_path, const std::string& err_path) {
    // A big output file left by the run before is removed here, in this
    // process, not by the child's O_TRUNC. Only a regular file: the output
    // may as well be a device.
    struct stat old {};
    if (::stat(out_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::unlink(out_path.c_str());
    int in = open_or_throw(in_path, O_RDONLY);
    int out = open_or_throw(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    int err = open_or_throw(err_path, O_WRONLY | O_CREAT | O_TRUNC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);

    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn, and
    // it needs at least the program's path. posix_spawn finds the end of the list by the null
    // pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ChildRun run;
    // Started after the files are opened and truncated, so wall_s leaves that work out.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc) below. It
    // searches no PATH: args[0] is used as a path.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(out);
    ::close(err);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage would add up all children waited
    // for so far. A signal that interrupts the wait only starts it again.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.user_s = seconds(usage.ru_utime);
    run.sys_s = seconds(usage.ru_stime);
    // A child ended by signal 11 keeps exit_status at -1 and gets signal 11; one that returns 3
    // gets exit_status 3 and signal 0.
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

long peak_memory_kb(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                    int& exit_status) {
    struct stat old {};
    if (::stat(out_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::unlink(out_path.c_str());
    const int in = open_or_throw(in_path, O_RDONLY);
    const int out = open_or_throw(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    const int err = open_or_throw("/dev/null", O_WRONLY);
    // launch takes the program's path separately, so the arguments start behind argv[0].
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    testsupport::Launched launched = testsupport::launch(argv[0], args, [&] {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
    });
    ::close(in);
    ::close(out);
    ::close(err);
    if (launched.launcher < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    const testsupport::Ended ended = testsupport::wait_for_launched(launched);
    exit_status = ended.exit_status;
    // Zero or less counts as a failed measurement, not as a result; exit_status is already set by
    // then.
    if (ended.peak_memory_kb <= 0) throw std::runtime_error("no peak memory reported for " + argv[0]);
    return ended.peak_memory_kb;
}

std::vector<std::int32_t> random_numbers(std::size_t count, std::uint32_t seed) {
    // mt19937's sequence is fixed by the standard; the top 31 bits of each
    // draw give 0 .. 2^31-1 without a distribution whose output may differ
    // between library versions.
    std::mt19937 generator(seed);
    std::vector<std::int32_t> numbers(count);
    // The shift keeps every number in the signed range: 4294967295 becomes 2147483647. None is
    // negative, so none can end the dialogue early.
    for (auto& n : numbers) n = static_cast<std::int32_t>(generator() >> 1);
    return numbers;
}

std::string dialogue_input(const std::vector<std::int32_t>& numbers) {
    std::string text;
    // Eleven bytes hold the longest number from random_numbers, ten digits, and its line feed; the
    // 8 covers the four closing bytes. For such lists the text is never reallocated.
    text.reserve(numbers.size() * 11 + 8);
    for (std::int32_t n : numbers) {
        text += std::to_string(n);
        text += '\n';
    }
    // The numbers 5 and 300 give "5\n300\n-1\n\n".
    text += "-1\n\n";
    return text;
}

std::string dialogue_output(const std::vector<std::int32_t>& numbers) {
    std::vector<std::int64_t> replies;
    replies.reserve(numbers.size());
    for (std::int32_t n : numbers) replies.push_back(texts::reply_to(n));
    return texts::whole_dialogue(replies);
}

void write_file(const std::string& path, const std::string& bytes) {
    if (!testsupport::write_file(path, bytes)) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

std::string read_file(const std::string& path) {
    std::string bytes;
    if (!testsupport::read_file(path, bytes)) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return bytes;
}

std::string make_scratch_dir(const std::string& prefix) {
    const std::string dir = testsupport::make_scratch_dir(prefix);
    if (dir.empty()) throw std::runtime_error("cannot make a scratch directory " + prefix + ": " + std::strerror(errno));
    return dir;
}

// Takes a copy, so sorting leaves the caller's order alone. 3, 1, 2 gives 2; 4, 1, 3, 2 gives the
// mean of 2 and 3, 2.5; an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

int pin_to_one_cpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    // Only the first allowed CPU from the top is tried: with 0 to 7 allowed that is 7, and if
    // binding to it fails the answer is -1.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

}  // namespace bench
