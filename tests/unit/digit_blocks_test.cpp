// Eight bytes as one word: how many of them, from the first, are digits, and
// the value of those digits, whatever bytes stand behind them.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/digit_blocks.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

std::uint64_t block_of(const std::string& eight) {
    EXPECT_EQ(eight.size(), 8u) << "a block is eight bytes";
    return load_block(eight.data());
}

struct BlockCase {
    const char* name;
    std::string bytes;  // eight
    int digits;
    std::uint32_t value;  // of the digits, when there are any
};

class DigitBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(DigitBlock, LeadingDigitsAndTheirValue) {
    const BlockCase& c = GetParam();
    const std::uint64_t block = block_of(c.bytes);
    ASSERT_EQ(leading_digits(block), c.digits);
    if (c.digits > 0) {
        EXPECT_EQ(block_value(block, c.digits), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DigitBlock,
    ::testing::Values(BlockCase{"all_digits", "12345678", 8, 12345678},
                      BlockCase{"all_zeros", "00000000", 8, 0},
                      BlockCase{"all_nines", "99999999", 8, 99999999},
                      BlockCase{"leading_zeros", "0000007\n", 7, 7},
                      BlockCase{"one_digit_then_line_ends", "1\r\n7\r\n8\r", 1, 1},
                      BlockCase{"blank_behind", "42 abcde", 2, 42},
                      BlockCase{"colon_is_just_above_nine", "9876543:", 7, 9876543},
                      BlockCase{"slash_is_just_below_zero", "123/4567", 3, 123},
                      BlockCase{"nul_borrows_behind_the_digits", std::string("12\0\0\0\0\0\0", 8), 2, 12},
                      BlockCase{"byte_fa_carries_behind_the_digit", "1\xFA" "234567", 1, 1},
                      BlockCase{"bytes_ff_behind", "5\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 1, 5},
                      BlockCase{"no_digit_first", "\xFF" "1234567", 0, 0},
                      BlockCase{"blank_first", " 1234567", 0, 0},
                      BlockCase{"sign_first", "-1234567", 0, 0}),
    CaseName{});

// Every byte value at every place behind digits, with the bytes that carry
// (0xFF) or borrow (0x00) most behind it: the digits before it are counted
// and valued the same.
TEST(DigitBlock, EveryByteAtEveryPlace) {
    for (const char behind : {'\xFF', '\0'}) {
        for (int place = 0; place < 8; ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string bytes(8, behind);
                for (int i = 0; i < place; ++i) bytes[i] = static_cast<char>('1' + i);
                bytes[place] = static_cast<char>(byte);
                const bool digit = byte >= '0' && byte <= '9';
                const int digits = place + (digit ? 1 : 0);
                std::uint32_t value = 0;
                for (int i = 0; i < digits; ++i) value = value * 10 + static_cast<std::uint32_t>(bytes[i] - '0');

                const std::uint64_t block = block_of(bytes);
                ASSERT_EQ(leading_digits(block), digits) << "byte " << byte << " at " << place;
                if (digits > 0) {
                    ASSERT_EQ(block_value(block, digits), value) << "byte " << byte << " at " << place;
                }
            }
        }
    }
}

}  // namespace
