/*
 * Settles which program a test starts and the words of its command line, from environment
 * variables that are looked up anew on each call.
 */
#include "runner.hpp"

#include <cstdlib>

#include "emulation.hpp"

namespace testsupport {

std::string program_from(const char* variable, const std::string& built) {
    const char* named = std::getenv(variable);
    return named != nullptr && *named != '\0' ? named : built;
}

bool is_windows_program(const std::string& program) {
    static const std::string SUFFIX = ".exe";
    // A bare ".exe" does not count, and the length test keeps the subtraction from wrapping. Case
    // matters: "a.EXE" is no match.
    return program.size() > SUFFIX.size() &&
           program.compare(program.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0;
}

bool runs_windows_program() {
    return is_windows_program(program_from("CIJFERMENGER_PROGRAM", "")) ||
           is_windows_program(program_from("CIJFERMENGER_FAULT_PROGRAM", ""));
}

// The runner's value becomes a single word; spaces in it do not split it into arguments.
std::vector<std::string> command_line(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    const char* runner = std::getenv("CIJFERMENGER_RUNNER");
    // The emulator's runner starts a program of the build machine as it is.
    if ((is_windows_program(program) || runs_foreign_program()) && runner != nullptr && *runner != '\0')
        words.push_back(runner);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace testsupport
