// What the benchmark driver and the heap check share: starting a program on
// files as its standard channels, with the resources the child used, and the
// dialogue's input and expected output for a list of numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int exit_status = -1;   // -1 when a signal ended the child
    int signal = 0;         // the signal that ended it, or 0
    double wall_s = 0;      // from just before the spawn to the end of the wait
    double user_s = 0;      // the child's user CPU time (wait4)
    double sys_s = 0;       // the child's system CPU time (wait4)
    double cpu_s() const { return user_s + sys_s; }
};

// Starts argv[0] (a path) with the file in_path as standard input, out_path
// (created anew, in this process, so the child does not pay for truncating
// it) as standard output and err_path as standard error, and waits for it.
// Throws std::runtime_error when the program cannot be started.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& in_path,
                   const std::string& out_path, const std::string& err_path = "/dev/null");

// The peak resident set (VmHWM) of the program itself, in KiB, read while it
// exits, under ptrace. (wait4's ru_maxrss is no use here: exec carries the
// resident set of the process that started the child into that figure.)
// exit_status gets the program's status, -1 when a signal ended it.
long peak_rss_kb(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                 int& exit_status);

// Numbers from 0 to 2^31-1, the same for a given seed on every machine.
std::vector<std::int32_t> random_numbers(std::size_t count, std::uint32_t seed);

// One number per line, then -1 and the empty line for the final Return.
std::string dialogue_input(const std::vector<std::int32_t>& numbers);

// What the program writes for that input: the intro, the prompts, an answer
// line (or the refusal for 300) per number, the closing question and the
// exit prompt, all with CR LF line ends.
std::string dialogue_output(const std::vector<std::int32_t>& numbers);

// Whole files.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// The first executable file of that name on PATH, or "" when there is none.
std::string find_on_path(const std::string& name);

// A fresh directory below $TMPDIR (or /tmp), and its removal with its files.
std::string make_scratch_dir(const std::string& prefix);
void remove_scratch_dir(const std::string& dir);

double median(std::vector<double> values);

}  // namespace bench
