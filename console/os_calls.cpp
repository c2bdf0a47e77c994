/*
 * Passes the channel layer's calls on to the platform and turns a failure into a count of 0 with a
 * code in INOUTRES.
 */
#include "console/os_calls.hpp"

#include "console/inoutres.hpp"
#include "console/platform.hpp"

namespace console {

bool DO_ISDEVICE(OSHANDLE handle) { return platform::is_character_device(handle); }

std::int32_t DO_WRITE(OSHANDLE handle, const char* bytes, std::int32_t count) {
    const platform::IORESULT result = platform::write(handle, bytes, count);
    if (result.os_error != 0) {
        ERRNO = result.os_error;
        ERRNO2INOUTRES();
        return 0;
    }
    return result.count;
}

std::int32_t DO_READ(OSHANDLE handle, char* buffer, std::int32_t length) {
    const platform::IORESULT result = platform::read(handle, buffer, length);
    if (result.os_error == 0) return result.count;
    ERRNO = result.os_error;
    // Cleared without translation, so INOUTRES keeps its value and the 0 returned reads as the end
    // of input.
    if (ERRNO == platform::OS_ERRORS.broken_pipe) {
        ERRNO = 0;
    } else {
        ERRNO2INOUTRES();
    }
    return 0;
}

}  // namespace console
