// Eight bytes of a token at a time in one 64-bit word, the first in its
// lowest byte: most numbers read have nine or ten digits, and a word's
// arithmetic replaces a loop over them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace console {

// Every system the runtime runs on keeps a word's lowest byte first.
static_assert(std::endian::native == std::endian::little, "digit blocks assume little-endian words");

inline constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;

// The eight bytes at bytes, as one word.
inline std::uint64_t load_block(const char* bytes) {
    std::uint64_t block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

// How many of the block's bytes, from the first, are the digits '0' to '9'.
inline int leading_digits(std::uint64_t block) {
    // A byte is a digit when its high half is 3 and stays 3 when 6 is added.
    // A carry out of a byte (0xFA and up) only spoils the bytes after it,
    // and it is no digit itself.
    const std::uint64_t high_halves = 0xF0 * EVERY_BYTE, threes = 0x30 * EVERY_BYTE;
    const std::uint64_t not_digit =
        ((block & high_halves) ^ threes) | (((block + 6 * EVERY_BYTE) & high_halves) ^ threes);
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// The value of the block's first count digits (1 to 8; leading_digits said
// they are digits).
inline std::uint32_t block_value(std::uint64_t block, int count) {
    // Digit values, then the bytes behind the digits pushed out at the top;
    // zeros come in before them as leading zeros. A borrow of a byte that is
    // no digit only reaches the bytes after it.
    std::uint64_t v = (block - '0' * EVERY_BYTE) << (8 * (8 - count));
    v = v * 10 + (v >> 8);  // each even byte: two digits
    const std::uint64_t pairs = 0x000000FF000000FFu;
    v = ((v & pairs) * (100 + (1000000ull << 32)) + ((v >> 16) & pairs) * (1 + (10000ull << 32))) >> 32;
    return static_cast<std::uint32_t>(v);
}

}  // namespace console
