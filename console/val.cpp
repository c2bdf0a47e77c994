#include "console/val.hpp"

namespace console {

namespace {

constexpr std::uint8_t NO_DIGIT = 16;

// The other bases may fill all 32 bits.
constexpr std::uint32_t MAX_BITS = 0xFFFFFFFFu;

// The value of each byte as a digit: 0-9, A-F and a-f; every other byte is
// no digit of any base.
constexpr auto DIGIT_VALUES = [] {
    struct { std::uint8_t of[256]; } table{};
    for (int c = 0; c < 256; ++c) {
        table.of[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                      : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                      : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                             : NO_DIGIT;
    }
    return table;
}();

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
    const std::uint64_t max_new =
        base != 10 ? MAX_BITS : (start.negative ? MAX_NEGATIVE_DECIMAL : MAX_POSITIVE_DECIMAL);
    // The value never passes max_new, so in 64 bits "v * base + d > max_new"
    // is the whole overflow test.
    std::uint64_t value = 0;
    for (std::int32_t pos = start.position; pos <= length; ++pos) {
        const std::uint32_t d = DIGIT_VALUES.of[static_cast<unsigned char>(token.chars[pos - 1])];
        const std::uint64_t next = value * base + d;
        if (d >= base || next > max_new) {
            code = pos;
            return 0;
        }
        value = next;
    }
    code = 0;
    const auto pattern = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(start.negative ? 0u - pattern : pattern);
}

}  // namespace console
