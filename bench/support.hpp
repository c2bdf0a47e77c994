// What the benchmark driver and the arithmetic benchmark share: starting a program on
// files as its standard channels, with the resources the child used, and the
// dialogue's input and expected output for a list of numbers. Files, tools,
// peak memory and the program's texts come from the test support.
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

// The program's peak resident memory in KiB, as the test support measures
// it: started from the support's small launcher, whose wait4 gives the
// program's own ru_maxrss. exit_status gets the program's status, -1 when a
// signal ended it.
long peak_memory_kb(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                    int& exit_status);

// Numbers from 0 to 2^31-1, the same for a given seed on every machine.
std::vector<std::int32_t> random_numbers(std::size_t count, std::uint32_t seed);

// One number per line, then -1 and the empty line for the final Return.
std::string dialogue_input(const std::vector<std::int32_t>& numbers);

// What the program writes for that input: the dialogue of the test
// support's texts, an answer line (or the refusal for 300) per number.
std::string dialogue_output(const std::vector<std::int32_t>& numbers);

// The test support's file helpers, throwing std::runtime_error on failure.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
std::string make_scratch_dir(const std::string& prefix);

double median(std::vector<double> values);

// Binds this process, and so every child it starts from now on, to the
// highest-numbered CPU it may run on: the programs compared then share one
// core's caches and clock instead of landing on whichever is free. Gives
// that CPU's number, or -1 when the binding failed (nothing is bound then).
int pin_to_one_cpu();

}  // namespace bench
