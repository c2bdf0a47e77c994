// The whole-number syntax: sign, base prefix, leading zeros, the range of each
// base, and the position reported for a token that is refused.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "console/val.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// The two ends lie unevenly about zero: 2147483648 is one past HIGHEST yet is taken behind a
// minus, so decimal cases stand on both sides of each limit.
constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

// The text goes in with its length. The longest token below has 255 characters: 254 zeros and a 5.
STR255 token_of(const std::string& text) {
    STR255 token;
    token.append(text.data(), static_cast<int>(text.size()));
    return token;
}

// What INITVAL should find before a digit is converted. The position counts from 1 and may lie one
// past the token's end when no digit follows: "x" gives 2, the empty token 1.
struct StartCase {
    const char* name;
    std::string token;
    std::int32_t position;
    bool negative;
    std::uint32_t base;
};

// Needs no reset of the runtime's state, since the test looks at nothing but the returned
// VALSTART.
class Initval : public ::testing::TestWithParam<StartCase> {};

TEST_P(Initval, FindsSignBaseAndFirstDigit) {
    const StartCase& c = GetParam();
    const VALSTART start = INITVAL(token_of(c.token));
    EXPECT_EQ(start.position, c.position);
    EXPECT_EQ(start.negative, c.negative);
    EXPECT_EQ(start.base, c.base);
}

// Leading zeros are passed over, but the last character stays even if it is a zero: "000" starts
// at 3, "0" at 1. One sign is taken, and it must come before the prefix: "+-5" stops at the second
// sign and "$-1" at the minus. A zero passed over rules out a following "$", so "0$1" stays in
// base 10 at position 2, while "0x" is itself a prefix.
INSTANTIATE_TEST_SUITE_P(
    Tokens, Initval,
    ::testing::Values(
        StartCase{"decimal", "12", 1, false, 10},
        StartCase{"minus_dollar", "-$1F", 3, true, 16},
        StartCase{"plus_percent", "+%101", 3, false, 2},
        StartCase{"ampersand", "&17", 2, false, 8},
        StartCase{"zero_x", "0x1F", 3, false, 16},
        StartCase{"zero_upper_x", "0X1f", 3, false, 16},
        StartCase{"x_alone", "x", 2, false, 16},
        StartCase{"upper_x", "X1F", 2, false, 16},
        StartCase{"zero_x_without_digits", "0x", 3, false, 16},
        StartCase{"zeros_keep_the_last", "000", 3, false, 10},
        StartCase{"zeros_before_a_digit", "007", 3, false, 10},
        StartCase{"zero_alone", "0", 1, false, 10},
        StartCase{"zeros_behind_a_prefix", "$007", 4, false, 16},
        StartCase{"minus_zero_x_zero", "-0x0", 4, true, 16},
        StartCase{"blank_and_tab_first", " \t-5", 4, true, 10},
        StartCase{"empty", "", 1, false, 10},
        StartCase{"second_sign_is_no_sign", "+-5", 2, false, 10},
        StartCase{"sign_behind_prefix", "$-1", 2, false, 16},
        StartCase{"prefix_behind_a_zero", "0$1", 2, false, 10}),
    CaseName{});

// A refused token has the value 0, as "-0" has, so the code alone tells the two apart.
struct ValueCase {
    const char* name;
    std::string token;
    std::int32_t value;
    std::int32_t code;  // 0, or the 1-based position of the first character not taken
};

class ValSint : public RuntimeStateWith<ValueCase> {};

TEST_P(ValSint, ConvertsOrNamesThePosition) {
    const ValueCase& c = GetParam();
    // Starts at a value no case expects, so a conversion that left the code unwritten would fail
    // even where 0 is due.
    std::int32_t code = -1;
    const std::int32_t value = val_sint(token_of(c.token), code);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(code, c.code);
    // Means something because the fixture clears INOUTRES before the test body runs.
    EXPECT_EQ(INOUTRES, 0) << "a conversion sets no channel code";
}

// An overflow is reported at the digit that causes it, not at the token's end: in "99999999999"
// nine nines fit and the tenth does not, so the code is 10 though an eleventh follows. Leading
// zeros use up none of the range.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ValSint,
    ::testing::Values(
        ValueCase{"plain", "12", 12, 0},
        ValueCase{"plus", "+5", 5, 0},
        ValueCase{"minus_zero", "-0", 0, 0},
        ValueCase{"zero", "0", 0, 0},
        ValueCase{"two_zeros", "00", 0, 0},
        ValueCase{"plus_zero", "+0", 0, 0},
        ValueCase{"highest", "2147483647", HIGHEST, 0},
        ValueCase{"above_highest", "2147483648", 0, 10},
        ValueCase{"lowest", "-2147483648", LOWEST, 0},
        ValueCase{"below_lowest", "-2147483649", 0, 11},
        ValueCase{"eleven_nines", "99999999999", 0, 10},
        ValueCase{"twenty_zeros_then_highest", std::string(20, '0') + "2147483647", HIGHEST, 0},
        ValueCase{"minus_zeros_then_lowest", "-0002147483648", LOWEST, 0},
        ValueCase{"longest_token", std::string(254, '0') + "5", 5, 0},
        ValueCase{"blank_before", " 12", 12, 0}),
    CaseName{});

// Prefixed numbers fill all 32 bits and are then read as signed: "$FFFFFFFF" is -1. A minus
// negates that pattern, so "-$FFFFFFFF" is 1 and "-$80000000" comes back as LOWEST. Past 32 bits
// the token is refused: "&40000000000" is 2 to the 32nd, and its last digit, at position 12, is
// one too many.
INSTANTIATE_TEST_SUITE_P(
    Prefixed, ValSint,
    ::testing::Values(
        ValueCase{"dollar", "$1F", 31, 0},
        ValueCase{"x", "x1F", 31, 0},
        ValueCase{"upper_x", "X1F", 31, 0},
        ValueCase{"zero_x", "0x1F", 31, 0},
        ValueCase{"zero_upper_x_lower_digit", "0X1f", 31, 0},
        ValueCase{"lower_digits", "$ff", 255, 0},
        ValueCase{"binary", "%101", 5, 0},
        ValueCase{"octal", "&17", 15, 0},
        ValueCase{"hex_highest", "$7FFFFFFF", HIGHEST, 0},
        ValueCase{"hex_top_bit", "$80000000", LOWEST, 0},
        ValueCase{"hex_all_ones", "$FFFFFFFF", -1, 0},
        ValueCase{"minus_hex_one", "-$1", -1, 0},
        ValueCase{"minus_hex_all_ones", "-$FFFFFFFF", 1, 0},
        ValueCase{"minus_hex_top_bit", "-$80000000", LOWEST, 0},
        ValueCase{"hex_nine_digits", "$100000000", 0, 10},
        ValueCase{"hex_zeros_do_not_count", "$00000000FF", 255, 0},
        ValueCase{"binary_32_ones", "%" + std::string(32, '1'), -1, 0},
        ValueCase{"binary_33_ones", "%" + std::string(33, '1'), 0, 34},
        ValueCase{"octal_highest", "&37777777777", -1, 0},
        ValueCase{"octal_above_highest", "&40000000000", 0, 12},
        ValueCase{"minus_zero_x", "-0x10", -16, 0}),
    CaseName{});

// Where digits are missing, the code is one past the end: 2 for "$", 3 for "0x". Blanks are taken
// in front but not behind, so "12 " is refused at 3.
INSTANTIATE_TEST_SUITE_P(
    Refused, ValSint,
    ::testing::Values(
        ValueCase{"word", "abc", 0, 1},
        ValueCase{"eight_in_octal", "&8", 0, 2},
        ValueCase{"two_in_binary", "%2", 0, 2},
        ValueCase{"g_in_hex", "$G", 0, 2},
        ValueCase{"dollar_alone", "$", 0, 2},
        ValueCase{"x_alone", "x", 0, 2},
        ValueCase{"zero_x_alone", "0x", 0, 3},
        ValueCase{"plus_alone", "+", 0, 2},
        ValueCase{"minus_alone", "-", 0, 2},
        ValueCase{"empty", "", 0, 1},
        ValueCase{"letters_behind", "12abc", 0, 3},
        ValueCase{"exponent", "1e3", 0, 2},
        ValueCase{"decimal_point", "12.5", 0, 3},
        ValueCase{"decimal_comma", "12,5", 0, 3},
        ValueCase{"plus_minus", "+-5", 0, 2},
        ValueCase{"two_minus", "--5", 0, 2},
        ValueCase{"two_plus", "++5", 0, 2},
        ValueCase{"minus_plus", "-+5", 0, 2},
        ValueCase{"minus_behind_prefix", "$-1", 0, 2},
        ValueCase{"prefix_behind_a_zero", "0$1", 0, 2},
        ValueCase{"blank_behind", "12 ", 0, 3},
        ValueCase{"high_byte", "\xB5", 0, 1}),
    CaseName{});

}  // namespace
