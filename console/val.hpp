// The conversion of a token into a whole number: the program's input syntax.
// Pure: touches neither a channel nor INOUTRES.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace console {

// The largest magnitudes of a decimal token: the signed 32-bit range.
inline constexpr std::uint32_t MAX_POSITIVE_DECIMAL = 2147483647u;
inline constexpr std::uint32_t MAX_NEGATIVE_DECIMAL = MAX_POSITIVE_DECIMAL + 1;

struct VALSTART {
    std::int32_t position;  // 1-based: the first digit, or one past the end
    bool negative;
    std::uint32_t base;     // 2, 8, 10 or 16
};

// Reads the sign and the base prefix and passes over leading zeros.
VALSTART INITVAL(const STR255& token);

// The token's value; code is 0 when all of the token was taken, otherwise the
// 1-based position of the first character that was not (and the value is 0).
std::int32_t val_sint(const STR255& token, std::int32_t& code);

}  // namespace console
