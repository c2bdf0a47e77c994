#include "support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <csignal>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {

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

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ChildRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(out);
    ::close(err);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.user_s = seconds(usage.ru_utime);
    run.sys_s = seconds(usage.ru_stime);
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

long peak_rss_kb(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                 int& exit_status) {
    struct stat old {};
    if (::stat(out_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::unlink(out_path.c_str());
    int in = open_or_throw(in_path, O_RDONLY);
    int out = open_or_throw(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    int err = open_or_throw("/dev/null", O_WRONLY);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));

    // The first stop is the one after the exec; from there on only the
    // exit is of interest, and signals go on to the program unchanged.
    long peak = -1;
    bool options_set = false;
    exit_status = -1;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
        if (WIFEXITED(status)) {
            exit_status = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        if (!options_set) {
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            options_set = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(proc, line)) {
                if (line.rfind("VmHWM:", 0) == 0) peak = std::strtol(line.c_str() + 6, nullptr, 10);
            }
        } else {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    if (peak < 0) throw std::runtime_error("no peak resident set read for " + argv[0]);
    return peak;
}

std::vector<std::int32_t> random_numbers(std::size_t count, std::uint32_t seed) {
    // mt19937's sequence is fixed by the standard; the top 31 bits of each
    // draw give 0 .. 2^31-1 without a distribution whose output may differ
    // between library versions.
    std::mt19937 generator(seed);
    std::vector<std::int32_t> numbers(count);
    for (auto& n : numbers) n = static_cast<std::int32_t>(generator() >> 1);
    return numbers;
}

std::string dialogue_input(const std::vector<std::int32_t>& numbers) {
    std::string text;
    text.reserve(numbers.size() * 11 + 8);
    for (std::int32_t n : numbers) {
        text += std::to_string(n);
        text += '\n';
    }
    text += "-1\n\n";
    return text;
}

std::string dialogue_output(const std::vector<std::int32_t>& numbers) {
    const std::string crlf = "\r\n";
    std::string text;
    text.reserve(numbers.size() * 103 + 256);
    text += "Zoek uit wat de Cijfermenger doet, bijv. met 300 ..." + crlf;
    text += "Geef een natuurlijk getal (< 0 stopt): ";
    for (std::int32_t n : numbers) {
        if (n == 300) {
            text += "Zoek die zelf maar uit!" + crlf;
        } else {
            std::int32_t r = 0;
            for (std::int32_t h = n; h > 0; h /= 2) r = 2 * r + h % 2;
            std::string digits = std::to_string(r);
            text += std::string(10, ' ') + "Het mengresultaat is ";
            text += std::string(25 - digits.size(), ' ') + digits + crlf;
        }
        text += "Geef nog een natuurlijk getal (< 0 stopt): ";
    }
    text += "Weet je nu wat de Cijfermenger doet?" + crlf;
    text += "Tik <return> om programma te verlaten: ";
    return text;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string make_scratch_dir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a directory like " + pattern + ": " + std::strerror(errno));
    }
    return buffer.data();
}

void remove_scratch_dir(const std::string& dir) {
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace bench
