#include "console/val.hpp"

namespace console {

namespace {

constexpr std::uint32_t NO_DIGIT = 16;

constexpr std::uint32_t digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return NO_DIGIT;
}

}  // namespace

VALSTART INITVAL(const STR255& token) {
    const std::int32_t length = token.length;
    // Characters are numbered from 1, as positions are reported.
    auto at = [&](std::int32_t position) { return token.chars[position - 1]; };
    VALSTART start{1, false, 10};
    std::int32_t& pos = start.position;
    while (pos <= length && (at(pos) == ' ' || at(pos) == '\t')) ++pos;
    if (pos <= length && at(pos) == '-') {
        start.negative = true;
        ++pos;
    } else if (pos <= length && at(pos) == '+') {
        ++pos;
    }
    if (pos <= length) {
        switch (at(pos)) {
            case '$': case 'x': case 'X': start.base = 16; ++pos; break;
            case '%': start.base = 2; ++pos; break;
            case '&': start.base = 8; ++pos; break;
            case '0':
                if (pos < length && (at(pos + 1) == 'x' || at(pos + 1) == 'X')) {
                    start.base = 16;
                    pos += 2;
                }
                break;
            default: break;
        }
    }
    // The last character is never passed over: "0" alone is the digit 0.
    while (pos < length && at(pos) == '0') ++pos;
    return start;
}

std::int32_t val_sint(const STR255& token, std::int32_t& code) {
    const VALSTART start = INITVAL(token);
    const std::int32_t length = token.length;
    if (start.position > length) {
        code = start.position;
        return 0;
    }
    const std::uint32_t base = start.base;
    const std::uint32_t max_prev = 0xFFFFFFFFu / base;
    const std::uint32_t max_new =
        base != 10 ? 0xFFFFFFFFu : (start.negative ? 2147483648u : 2147483647u);
    std::uint32_t value = 0;
    for (std::int32_t pos = start.position; pos <= length; ++pos) {
        const std::uint32_t d = digit_value(token.chars[pos - 1]);
        if (d >= base || value > max_prev || value * base > max_new - d) {
            code = pos;
            return 0;
        }
        value = value * base + d;
    }
    code = 0;
    return static_cast<std::int32_t>(start.negative ? 0u - value : value);
}

}  // namespace console
