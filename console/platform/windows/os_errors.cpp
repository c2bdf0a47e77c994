// Windows error numbers as run-time error codes: the device errors 19 to 31
// (a write-protected disk to a general failure) become 150 to 162, and the
// sharing violation, a folder that is not empty and a file that already
// exists all mean access denied. A read that finds the pipe's writer gone is
// the end of input.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"

namespace console::platform {

namespace {

constexpr OSERRORRANGE RANGES[] = {
    {ERROR_WRITE_PROTECT, ERROR_GEN_FAILURE, 131},
};

constexpr OSERRORCODE CODES[] = {
    {ERROR_SHARING_VIOLATION, 5},
    {ERROR_DIR_NOT_EMPTY, 5},
    {ERROR_ALREADY_EXISTS, 5},
};

static_assert(ERROR_WRITE_PROTECT == 19 && ERROR_GEN_FAILURE == 31 && ERROR_SHARING_VIOLATION == 32 &&
              ERROR_DIR_NOT_EMPTY == 145 && ERROR_ALREADY_EXISTS == 183 && ERROR_BROKEN_PIPE == 109);

}  // namespace

const OSERRORTABLE OS_ERRORS = {RANGES, sizeof RANGES / sizeof RANGES[0], CODES,
                                sizeof CODES / sizeof CODES[0], ERROR_BROKEN_PIPE};

}  // namespace console::platform
