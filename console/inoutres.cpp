/*
 * Holds the pending result code and the last OS error number, and translates the second into the
 * first by the platform's table.
 */
#include "console/inoutres.hpp"

#include "console/platform.hpp"

namespace console {

std::uint16_t INOUTRES = 0;
std::int32_t ERRNO = 0;

std::uint16_t code_of_os_error(std::int32_t os_error) {
    const platform::OSERRORTABLE& table = platform::OS_ERRORS;
    // Ranges go before single codes and include both ends: first 10, last 20 and offset 100 turn
    // 12 into 112.
    for (int i = 0; i < table.range_count; ++i) {
        const platform::OSERRORRANGE& range = table.ranges[i];
        if (os_error >= range.first && os_error <= range.last)
            return static_cast<std::uint16_t>(os_error + range.offset);
    }
    for (int i = 0; i < table.code_count; ++i)
        if (table.codes[i].os_error == os_error) return table.codes[i].code;
    return static_cast<std::uint16_t>(os_error);
}

void ERRNO2INOUTRES() {
    INOUTRES = code_of_os_error(ERRNO);
    ERRNO = 0;
}

}  // namespace console
