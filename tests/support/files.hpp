// Whole files and scratch folders, for the tests and the benchmarks alike.
// Nothing here fails a test: each gives its result, and the caller says what
// a failure means.
#pragma once

#include <string>

namespace testsupport {

// The file's bytes; false when it cannot be read.
bool read_file(const std::string& path, std::string& bytes);

// The file made anew with the bytes; false when that fails.
bool write_file(const std::string& path, const std::string& bytes);

// A fresh folder below $TMPDIR (or /tmp) whose name starts with prefix; ""
// when none can be made.
std::string make_scratch_dir(const std::string& prefix);

// The folder and all that is in it.
void remove_scratch_dir(const std::string& dir);

}  // namespace testsupport
