// Starting, waiting for and ending the program under test: what run,
// run_streaming, Terminal and PipeSession share (children.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "launched.hpp"

namespace testsupport::detail {

using Clock = std::chrono::steady_clock;

// The program's command line (runner.hpp), with storage holding its words.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage);

// Waits for the child to end, until the deadline; its exit status (-1 when a
// signal ended it), or -1 and a test failure when it did not end in time.
int reap(pid_t& pid, Clock::time_point deadline, const char* who);

// Ends a child that may still run, and waits for it.
void kill_child(pid_t pid);

// Starts program through the launcher; fails the test when it cannot.
Launched launch_or_fail(const std::string& program, const std::vector<std::string>& args,
                        const std::function<void()>& setup);

struct Pipes;

// The end of a launched run: a run that did not end in time is killed and
// fails the test; the pipes still open are closed, and the program's end is
// taken from its launcher.
Ended end_run(Launched& launched, bool in_time, Pipes& pipes, const std::string& program, int timeout_seconds);

}  // namespace testsupport::detail
