#include "console/inoutres.hpp"

#include <cerrno>

namespace console {

std::uint16_t INOUTRES = 0;
std::int32_t ERRNO = 0;

namespace {

struct OsErrorCode {
    std::int32_t os_error;
    std::uint16_t code;
};

// OS error numbers that have a code of the same meaning (5 access denied,
// 6 invalid handle); every other number passes through as itself.
constexpr OsErrorCode OS_ERROR_CODES[] = {
    {EPERM, 5},
    {EACCES, 5},
    {EBADF, 6},
};

}  // namespace

std::uint16_t code_of_os_error(std::int32_t os_error) {
    for (const auto& row : OS_ERROR_CODES)
        if (row.os_error == os_error) return row.code;
    return static_cast<std::uint16_t>(os_error);
}

void ERRNO2INOUTRES() {
    INOUTRES = code_of_os_error(ERRNO);
    ERRNO = 0;
}

}  // namespace console
