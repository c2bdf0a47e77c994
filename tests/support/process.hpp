// Runs a program the way a user or a shell would: over pipes, files, a
// pseudo-terminal or broken channels, and gives back its bytes and status.
// run.cpp (run, run_streaming), terminal.cpp, pipe_session.cpp, look_up.cpp
// and proc_status.cpp (waits_in_read) hold it, on children.cpp (starting and
// waiting) and pump.cpp (the bytes through the pipes).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testsupport {

enum class Input {
    PIPE,         // the input bytes through a pipe, then the end of input
    FILE,         // the input bytes in a regular file
    CLOSED,       // standard input not open at all
    ONE_BYTE,     // through a pipe, one byte per read: each byte waits until the last is taken
    DIRECTORY,    // open on a directory: every read fails (EISDIR)
};

enum class Output {
    PIPE,          // read to the end through a pipe
    FILE,          // a regular file, read back after the end
    DEV_FULL,      // /dev/full: every write fails
    DEV_NULL,      // /dev/null: a character device that takes every write
    CLOSED,        // standard output not open at all
    READER_GONE,   // a pipe whose reading end is closed before the program starts
};

struct RunResult {
    int exit_status = -1;  // -1 when a signal ended the process
    int signal = 0;        // the signal that ended it, or 0
    std::string output;    // everything standard output received
    std::string error;     // everything standard error received
    long peak_memory_kb = 0;  // the program's peak resident memory (ru_maxrss), 0 if unknown
};

struct RunOptions {
    Input in = Input::PIPE;
    Output out = Output::PIPE;
    // Standard error: a pipe that is read (PIPE), /dev/full (DEV_FULL), not
    // open (CLOSED), or else a pipe whose reader has gone.
    Output err = Output::PIPE;
    std::vector<std::string> args{};
    int timeout_seconds = 120;
    // The most bytes the program may put in a file (RLIMIT_FSIZE), with
    // SIGXFSZ at its default action: a write across the limit comes back
    // short, and one at the limit raises the signal, which ends the program
    // unless it ignores the signal itself. None when empty.
    std::optional<unsigned long long> file_size_limit{};
    // Standard input or output handed over non-blocking (O_NONBLOCK on the
    // program's own end), as another program may leave a descriptor.
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    // A slow reader: standard output, a pipe of one page, is read only when
    // it is full or the program has ended.
    bool slow_reader = false;
    // Signals blocked in the program from its start, as a parent may hand
    // them over.
    std::vector<int> blocked_signals{};
};

// Runs program until it ends; fails the calling test (and kills the process)
// if it has not ended after the time-out. The program runs as the child of a
// small launcher, in a process group of its own, so that its peak memory can
// be told (launched.hpp). The options name only what differs from a pipe
// each way, e.g. run(program, "abc\n", {.out = Output::CLOSED}).
RunResult run(const std::string& program, const std::string& input, const RunOptions& options = {});

// Input made piece by piece and output checked as it comes, for runs whose
// bytes are too many to keep.
//
// produce fills at most capacity bytes and gives their count; 0 ends the input.
// consume is handed every piece of standard output in order.
using Producer = std::function<std::size_t(char* buffer, std::size_t capacity)>;
using Consumer = std::function<void(std::string_view bytes)>;

struct StreamResult {
    int exit_status = -1;     // -1 when a signal ended the process
    int signal = 0;
    long peak_memory_kb = 0;  // ru_maxrss of the program, 0 if unknown
    unsigned long long input_bytes = 0;   // what the program's input pipe took
    unsigned long long output_bytes = 0;  // what standard output received
    std::string error;        // standard error (kept up to 64 KiB)
    double seconds = 0;       // from the start to the program's end
};

// Runs program over pipes with input from produce and output to consume; fails
// the calling test (and kills the process) if it has not ended in time.
StreamResult run_streaming(const std::string& program, const Producer& produce, const Consumer& consume,
                           int timeout_seconds = 120, const std::vector<std::string>& args = {});

// True while the process sits in a read of the descriptor (it waits for input
// there); false when it is running, waiting elsewhere, or gone.
bool waits_in_read(pid_t pid, int fd);

// The program on an input pipe that the test fills piece by piece and an output
// pipe that the test looks at whenever the program has come to wait for input:
// what reached the output pipe at such a point is all the program wrote so far.
// Standard error stays the test's own.
class PipeSession {
  public:
    explicit PipeSession(const std::string& program, const std::vector<std::string>& args = {});
    ~PipeSession();
    PipeSession(const PipeSession&) = delete;
    PipeSession& operator=(const PipeSession&) = delete;

    // Puts the bytes into the input pipe; fails the test (and gives false)
    // when the program no longer reads.
    bool send(const std::string& bytes);
    // Waits until the program has taken every byte sent and waits in a read of
    // its standard input. False if that does not happen within the time or the
    // program ends first.
    bool wait_until_reading(int timeout_seconds = 60);
    // What reached the output pipe and was not taken before; does not wait.
    std::string take_output();
    // The end of input.
    void close_input();
    // Reads the output to its end and waits for the program; gives its exit
    // status (-1 when a signal ended it) and the output not taken before.
    int wait_for_end(std::string& rest, int timeout_seconds = 60);

  private:
    void drain();
    int in_ = -1;
    int out_ = -1;
    pid_t pid_ = -1;
    std::string pending_;
};

// A program on a pseudo-terminal as its standard input, output and error,
// with the terminal's own echo, as on a user's screen.
class Terminal {
  public:
    // With nonblocking, the terminal is handed over non-blocking (O_NONBLOCK
    // on the program's end, which its three standard channels share).
    explicit Terminal(const std::string& program, const std::vector<std::string>& args = {},
                      bool nonblocking = false);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Types the bytes, as a user at the keyboard; fails the test (and gives
    // false) when the terminal takes them no more.
    bool type(const std::string& bytes);
    // Reads the screen until the text has appeared behind what earlier calls
    // consumed; returns everything up to and including it. Gives false in
    // found (and what came) when it does not appear within timeout_seconds or
    // the program ends first.
    std::string read_until(const std::string& text, bool& found, int timeout_seconds = 60);
    // Reads the rest of the screen until the program ends; returns its status
    // (-1 when ended by a signal).
    int wait_for_end(std::string& rest, int timeout_seconds = 60);
    // Waits until the program has taken what was typed last (a read made
    // before the typing has returned) and waits in a read of the terminal
    // again; what comes on the screen meanwhile is kept for read_until. False
    // on time-out or end.
    bool wait_until_reading(int timeout_seconds = 60);
    // Waits until the program sleeps in a poll: the wait on a non-blocking
    // descriptor until it is ready (a loop that never sleeps never gets
    // there). False on time-out or end.
    bool wait_until_polling(int timeout_seconds = 30);

  private:
    bool fill(int timeout_ms);
    int master_ = -1;
    pid_t pid_ = -1;
    std::string pending_;
    long reads_before_typing_ = -1;
};

// Where the program under test was built (set by the build), or the one that
// CIJFERMENGER_PROGRAM names instead.
std::string program_path();

// A fresh scratch directory below the test's temporary directory; fails the
// test when none can be made.
std::string scratch_dir();

// Where the toolchain's addr2line (-f -C) puts an address of a program: the
// routine, the source file and the line. Fails the test, and gives nothing,
// when it does not say.
struct SourcePlace {
    std::string routine;
    std::string file;
    int line = 0;
};
std::optional<SourcePlace> look_up(const std::string& program, unsigned long address);

}  // namespace testsupport
