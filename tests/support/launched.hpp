// A program started as the child of a small launcher (launch.cpp), in a
// process group of its own: the launcher waits for it and reports its wait
// status and its peak resident memory. The one way the tests and the
// benchmarks tell a program's peak memory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct Launched {
    pid_t launcher = -1;  // also the process group of launcher and program; -1: not started
    int report = -1;      // where the launcher's report comes
};

// Forks; the child runs setup, then becomes the launcher of program with the
// arguments (a Windows program behind its runner, runner.hpp). setup runs between fork and exec: async-signal-safe calls only.
// The program starts with SIGPIPE at its default, whatever this process does.
Launched launch(const std::string& program, const std::vector<std::string>& args,
                const std::function<void()>& setup);

// Kills the launcher and the program.
void kill_launched(const Launched& launched);

struct Ended {
    int exit_status = -1;     // -1 when a signal ended the program
    int signal = 0;           // the signal that ended it, or 0
    long peak_memory_kb = 0;  // the program's peak resident memory (ru_maxrss); 0 when unknown
};

// Waits for the launcher and takes the program's end from its report.
Ended wait_for_launched(Launched& launched);

}  // namespace testsupport
