// How the tests start a program: a program of this build, or the one that an
// environment variable names instead; a Windows program through the runner
// that the environment names. The Windows build runs the Linux build's test
// programs so, against its own programs under Wine (tests/windows).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The program of the build, or the one the environment variable names.
std::string program_from(const char* variable, const std::string& built);

// A Windows program: its file name ends in ".exe".
bool is_windows_program(const std::string& program);

// The programs under test are Windows programs, as the Windows build's runs
// under Wine name them (tests/windows): a test that cannot apply to one
// skips itself, with its reason.
bool runs_windows_program();
// The reason of a test that a closed standard descriptor keeps from a
// Windows program: Wine cannot hand one on.
inline constexpr const char* NO_CLOSED_DESCRIPTOR_UNDER_WINE =
    "Wine cannot hand a closed standard descriptor on (its own files take the number)";

// The words to start the program with: a Windows program, or any program
// while the programs under test are emulated, behind the runner that
// CIJFERMENGER_RUNNER names (scripts/wine-run, scripts/qemu-run); any other
// as it is.
std::vector<std::string> command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace testsupport
