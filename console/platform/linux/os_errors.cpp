// Linux error numbers that have a run-time error code of the same meaning;
// every other number passes as itself. A pipe whose writer has gone reads as
// a plain end of input here, never as an error.
#include <cerrno>

#include "console/platform.hpp"

namespace console::platform {

namespace {

constexpr OSERRORCODE CODES[] = {
    {EPERM, 5},   // access denied
    {EACCES, 5},  // access denied
    {EBADF, 6},   // invalid handle
};

}  // namespace

const OSERRORTABLE OS_ERRORS = {nullptr, 0, CODES, sizeof CODES / sizeof CODES[0], 0};

}  // namespace console::platform
