// Which tokens read_sint's fast path takes where they stand in the buffer.
// A token it gives up on is still read right by the general path, so only
// these rows show that the common numbers keep taking the fast one.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "console/decimal_token.hpp"
#include "console/std_channels.hpp"
#include "handles.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

struct TokenCase {
    const char* name;
    std::string text;  // the token and what ends it
    int behind;        // bytes in the buffer behind the text; 0: the text ends the buffer
    bool taken;
    std::int32_t value;  // when taken
};

class DecimalToken : public RuntimeStateWith<TokenCase> {
  protected:
    TEXTREC in;
    void SetUp() override {
        RuntimeState::SetUp();
        OPENSTDIO(in, FMINPUT, UNUSEDHANDLE);
    }
};

// The text stands in the middle of the buffer, with behind more bytes of
// lines after it; a taken token leaves the read position on its separator,
// one given up on leaves everything as it was.
TEST_P(DecimalToken, TakesTheCommonTokensInPlace) {
    const TokenCase& c = GetParam();
    constexpr std::int32_t AT = 100;
    const std::string lines = std::string(static_cast<std::size_t>(c.behind), '7');
    const std::string bytes = c.text + lines;
    ASSERT_LE(AT + static_cast<std::int32_t>(bytes.size()), TEXTRECBUFSIZE);
    std::memset(in.BUFPTR, 'x', TEXTRECBUFSIZE);
    std::memcpy(in.BUFPTR + AT, bytes.data(), bytes.size());
    in.BUFPOS = AT;
    in.BUFEND = AT + static_cast<std::int32_t>(bytes.size());

    std::int32_t value = 12345;
    EXPECT_EQ(decimal_token(in, value), c.taken);
    if (c.taken) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(in.BUFPOS, AT + static_cast<std::int32_t>(c.text.find_first_of(std::string("\0 \t\r\n", 5))));
    } else {
        EXPECT_EQ(value, 12345);
        EXPECT_EQ(in.BUFPOS, AT);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, DecimalToken,
    ::testing::Values(
        // Taken eight bytes at a time: sixteen bytes or more from the digits on.
        TokenCase{"one_digit", "7\n", 32, true, 7},
        TokenCase{"nine_digits", "987654321\r\n", 32, true, 987654321},
        TokenCase{"ten_digits", "2147483647\r\n", 32, true, 2147483647},
        TokenCase{"plus", "+5\n", 32, true, 5},
        TokenCase{"minus_ten_digits", "-2147483648 ", 32, true, -2147483647 - 1},
        TokenCase{"minus_nine_digits", "-123456789\t", 32, true, -123456789},
        TokenCase{"sixteen_digits", "0000000002147483\n", 32, true, 2147483},
        TokenCase{"sixteen_digits_then_nul", std::string("0000000000000042\0", 17), 32, true, 42},
        TokenCase{"exactly_sixteen_left", "000000000000042\n", 0, true, 42},
        TokenCase{"seventeen_left_sixteen_digits", "0000000000001234\n", 0, true, 1234},
        // Taken byte by byte: fewer than sixteen bytes left.
        TokenCase{"fifteen_left", "00000000000042\n", 0, true, 42},
        TokenCase{"ends_one_before_the_end", "-12345\n", 0, true, -12345},
        TokenCase{"plus_near_the_end", "+99\r\n", 0, true, 99},
        // Left to the general path.
        TokenCase{"runs_to_the_end", "12345", 0, false, 0},
        TokenCase{"above_highest", "2147483648\n", 32, false, 0},
        TokenCase{"below_lowest", "-2147483649\n", 32, false, 0},
        TokenCase{"above_highest_near_the_end", "2147483648\n", 0, false, 0},
        TokenCase{"seventeen_digits", "00000000000000042\n", 32, false, 0},
        TokenCase{"hex", "$1F\n", 32, false, 0},
        TokenCase{"letter_behind", "12a\n", 32, false, 0},
        TokenCase{"letter_behind_near_the_end", "12a\n", 0, false, 0},
        TokenCase{"sign_alone", "-\n", 32, false, 0},
        TokenCase{"two_signs", "+-5\n", 32, false, 0}),
    CaseName{});

}  // namespace
