// Runs a program the way a user or a shell would: over pipes, files, a
// pseudo-terminal or broken channels, and gives back its bytes and status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

enum class Input {
    PIPE,         // the input bytes through a pipe, then the end of input
    FILE,         // the input bytes in a regular file
    CLOSED,       // standard input not open at all
    ONE_BYTE,     // through a pipe, one byte per read: each byte waits until the last is taken
};

enum class Output {
    PIPE,          // read to the end through a pipe
    FILE,          // a regular file, read back after the end
    DEV_FULL,      // /dev/full: every write fails
    CLOSED,        // standard output not open at all
    READER_GONE,   // a pipe whose reading end is closed before the program starts
};

struct RunResult {
    int exit_status = -1;  // -1 when a signal ended the process
    int signal = 0;        // the signal that ended it, or 0
    std::string output;    // everything standard output received
    std::string error;     // everything standard error received
};

// Runs program with the arguments until it ends; fails the calling test (and
// kills the process) if it has not ended after timeout_seconds.
RunResult run(const std::string& program, const std::string& input, Input in = Input::PIPE,
              Output out = Output::PIPE, const std::vector<std::string>& args = {},
              int timeout_seconds = 120);

// A program on a pseudo-terminal as its standard input, output and error,
// with the terminal's own echo, as on a user's screen.
class Terminal {
  public:
    explicit Terminal(const std::string& program, const std::vector<std::string>& args = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Types the bytes, as a user at the keyboard.
    void type(const std::string& bytes);
    // Reads the screen until the text has appeared behind what earlier calls
    // consumed; returns everything up to and including it. Gives false in
    // found (and what came) when it does not appear within timeout_seconds or
    // the program ends first.
    std::string read_until(const std::string& text, bool& found, int timeout_seconds = 60);
    // Reads the rest of the screen until the program ends; returns its status
    // (-1 when ended by a signal).
    int wait_for_end(std::string& rest, int timeout_seconds = 60);

  private:
    bool fill(int timeout_ms);
    int master_ = -1;
    int pid_ = -1;
    std::string pending_;
};

// Where the program under test was built (set by the build).
std::string program_path();

// A fresh scratch directory below the test's temporary directory.
std::string scratch_dir();

}  // namespace testsupport
