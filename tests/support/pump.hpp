// The program's pipes as the test holds them, and the loop that moves bytes
// through them without blocking on either side (pump.cpp).
#pragma once

#include "children.hpp"
#include "process.hpp"

namespace testsupport::detail {

// The bytes in the pipe that its reader has not taken yet.
int pipe_bytes_waiting(int fd);

void set_nonblocking(int fd);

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
          unsigned long long& input_bytes);

}  // namespace testsupport::detail
