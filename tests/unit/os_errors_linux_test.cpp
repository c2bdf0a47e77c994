// OS error numbers to run-time error codes.
#include <cerrno>
#include <cstdint>

#include <gtest/gtest.h>

#include "runtime_state.hpp"

using namespace console;

namespace {

struct ErrorCase {
    const char* name;
    std::int32_t os_error;
    // Narrower than os_error, so a number beyond 16 bits is expected cut: 70000 gives 70000 -
    // 65536 = 4464.
    std::uint16_t code;
};

class OsErrorCode : public RuntimeStateWith<ErrorCase> {};

// Checks the mapping by itself first, then through the run-time state, where ERRNO2INOUTRES takes
// its number from ERRNO, leaves the code in INOUTRES and sets ERRNO back to 0.
TEST_P(OsErrorCode, MapsAndClearsErrno) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(code_of_os_error(c.os_error), c.code);

    ERRNO = c.os_error;
    ERRNO2INOUTRES();
    EXPECT_EQ(INOUTRES, c.code);
    EXPECT_EQ(ERRNO, 0);
}

// Numbers expected to pass unchanged are given by the same system name on both sides, so those
// cases hold whatever value the processor's headers give the name.
INSTANTIATE_TEST_SUITE_P(
    Numbers, OsErrorCode,
    ::testing::Values(ErrorCase{"bad_descriptor_is_invalid_handle", EBADF, 6},
                      ErrorCase{"access_denied", EACCES, 5},
                      ErrorCase{"not_permitted_is_access_denied", EPERM, 5},
                      ErrorCase{"io_error_passes", EIO, EIO},
                      ErrorCase{"no_space_passes", ENOSPC, ENOSPC},
                      ErrorCase{"broken_pipe_passes", EPIPE, EPIPE},
                      ErrorCase{"number_25_stays", 25, 25},
                      ErrorCase{"number_300_stays", 300, 300},
                      ErrorCase{"keeps_the_low_16_bits", 70000, 70000 - 65536},
                      ErrorCase{"none", 0, 0}),
    CaseName{});

}  // namespace
