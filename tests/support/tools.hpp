// Where the tools are that the tests and benchmarks look at the program with.
#pragma once

#include <string>

namespace testsupport {

// The binary tools of the toolchain that built the program, as CMake found
// them: they read the debug information that this compiler writes. "" when
// the toolchain has none. CIJFERMENGER_ADDR2LINE, CIJFERMENGER_STRIP and
// CIJFERMENGER_OBJCOPY name those of another toolchain, whose programs the
// tests then run.
std::string addr2line_path();
std::string strip_path();
std::string objcopy_path();

// The first executable file of that name on PATH; "" when there is none.
std::string find_on_path(const std::string& name);

}  // namespace testsupport
