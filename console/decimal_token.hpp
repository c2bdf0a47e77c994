// The common token of whole-number input, read where it stands in the
// buffer: read_sint's fast path. Apart from read.cpp so that a test can see
// which tokens it takes; a token it gives up on still reads right through the
// general path, only slower.
#pragma once

#include <cstdint>

#include "console/digit_blocks.hpp"
#include "console/powers_of_ten.hpp"
#include "console/textrec.hpp"
#include "console/val.hpp"

namespace console {

// The byte at the read position ends a token or is skipped before one:
// blanks, line ends and every other control byte, compared unsigned.
inline bool is_separator(char c) { return static_cast<unsigned char>(c) <= 32; }

// The common token, read as READNUMERIC and val_sint together would read it
// but in one pass: decimal digits behind an optional sign, all of them in the
// buffer and ended by a separator there, so that taking them needs no refill.
// Gives false, with nothing taken, for every other token (a prefix, a byte
// that is no digit, a token that runs to the buffer's end, a value out of
// range): the general path reads it. The digits it takes are at most sixteen
// (two blocks: a seventeenth stands where the separator must), or fifteen
// when fewer than sixteen bytes are left, so 64 bits hold them whatever they
// are, and the range is tested once.
inline bool decimal_token(TEXTREC& t, std::int32_t& value) {
    const char* const bytes = t.BUFPTR;
    const char* const end = bytes + t.BUFEND;
    const char* at = bytes + t.BUFPOS;
    const bool negative = *at == '-';
    if (negative || *at == '+') ++at;
    const char* const first = at;
    std::uint64_t v = 0;
    if (end - at >= 16) [[likely]] {
        const std::uint64_t head = load_block(at);
        const int digits = leading_digits(head);
        if (digits == 0) [[unlikely]] return false;
        v = block_value(head, digits);
        at += digits;
        if (digits == 8) {
            const std::uint64_t tail = load_block(at);
            const int more = leading_digits(tail);
            if (more > 0) {
                v = v * POWERS_OF_TEN[more] + block_value(tail, more);
                at += more;
            }
        }
    } else {
        for (std::uint32_t d; at < end && (d = static_cast<unsigned char>(*at) - '0') <= 9u; ++at) v = v * 10 + d;
        if (at == first) return false;
    }
    if (at >= end || !is_separator(*at)) [[unlikely]] return false;
    if (v > (negative ? MAX_NEGATIVE_DECIMAL : MAX_POSITIVE_DECIMAL)) [[unlikely]] return false;
    t.BUFPOS = static_cast<std::int32_t>(at - bytes);
    const auto magnitude = static_cast<std::uint32_t>(v);
    value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

}  // namespace console
