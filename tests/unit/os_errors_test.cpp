// OS error numbers to run-time error codes, and the number that ends the
// input. Windows' numbers are written out, not taken from the system's
// headers, so that the table is checked against them; Linux's are the
// system's names, whose numbers differ from processor to processor.
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/inoutres.hpp"
#include "console/platform.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

struct ErrorCase {
    std::int32_t os_error;
    std::uint16_t code;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "error " << c.os_error; }

#ifdef _WIN32
// A read that fails with ERROR_BROKEN_PIPE found the writer gone.
constexpr std::int32_t BROKEN_PIPE = 109;

std::vector<ErrorCase> error_cases() {
    // The device errors, a write-protected disk to a general failure.
    std::vector<ErrorCase> cases;
    for (std::int32_t e = 19; e <= 31; ++e) cases.push_back({e, static_cast<std::uint16_t>(e + 131)});
    const ErrorCase others[] = {
        {32, 5},   {145, 5},   {183, 5},    // sharing violation, folder not empty, file exists: access denied
        {18, 18},  {33, 33},   {144, 144},  {146, 146}, {182, 182}, {184, 184},  // their neighbours pass
        {0, 0},    {2, 2},     {5, 5},      {6, 6},     {109, 109}, {112, 112},
        {232, 232}, {233, 233}, {300, 300}, {70000, 70000 - 65536},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    return cases;
}
#else
// Linux reports a pipe whose writer has gone as a plain end: no number.
constexpr std::int32_t BROKEN_PIPE = 0;

std::vector<ErrorCase> error_cases() {
    return {
        {EBADF, 6},                // a bad descriptor is an invalid handle
        {EACCES, 5},               // access denied
        {EPERM, 5},                // not permitted: access denied
        {EIO, EIO},                // the rest pass as themselves
        {ENOSPC, ENOSPC},
        {EPIPE, EPIPE},
        {25, 25},
        {300, 300},
        {70000, 70000 - 65536},    // the low 16 bits are kept
        {0, 0},
    };
}
#endif

class OsErrorCode : public RuntimeStateWith<ErrorCase> {};

TEST_P(OsErrorCode, MapsAndClearsErrno) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(code_of_os_error(c.os_error), c.code);

    ERRNO = c.os_error;
    ERRNO2INOUTRES();
    EXPECT_EQ(INOUTRES, c.code);
    EXPECT_EQ(ERRNO, 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, OsErrorCode, ::testing::ValuesIn(error_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return "error_" + std::to_string(info.param.os_error);
                         });

TEST(OsErrors, BrokenPipeIsTheEndOfInput) { EXPECT_EQ(platform::OS_ERRORS.broken_pipe, BROKEN_PIPE); }

}  // namespace
