// The dialogue byte for byte, with its exit status, over pipes and files.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "dialogue.hpp"
#include "process.hpp"

using namespace e2e;
using testsupport::Input;
using testsupport::Output;

namespace {

// One run of the program: the bytes it is given and the replies they must bring. A case lists only
// the replies, and whole_dialogue() builds the complete expected output from them. The input is a
// std::string, not a C string, because one case holds a NUL byte.
struct DialogueCase {
    const char* name;
    std::string input;
    std::vector<std::int64_t> replies;  // then the closing question and exit prompt
};

// In "6\n300\n11\n-1\n\n" the 6 brings 3, the 300 is refused, the 11 brings 13, the -1 ends the
// questions without a reply, and the empty line answers the exit prompt. Input that ends early, or
// a Ctrl-Z byte (\x1a), must give the same closing text as a negative number. The literals are
// split after \x1a because a hex escape takes every hex digit that follows: "\x1a11" would be one
// escape. The control bytes need their explicit length 3, or the string would stop before the NUL.
const std::vector<DialogueCase> dialogue_cases = {
    {"worked_dialogue", "6\n300\n11\n-1\n\n", {3, REFUSED, 13}},
    {"negative_first_number", "-1\n\n", {}},
    {"two_numbers_on_a_line", "6 7\n11\n-1\n\n", {3, 13}},
    {"number_then_tab_and_more", "6\t7\n-1\n\n", {3}},
    {"blank_lines_are_passed_over", "\n\n6\n\n\n11\n-1\n\n", {3, 13}},
    {"blank_only_lines_are_passed_over", "   \n\t \t\n  6  \n \n\t11\t\n-1\n\n", {3, 13}},
    {"control_bytes_before_a_number", std::string("\x01\x1f\x00", 3) + "6\n-1\n\n", {3}},
    {"number_without_line_end_at_the_end", "6", {3}},
    {"negative_without_line_end_at_the_end", "6\n-1", {3}},
    {"input_ends_before_a_negative_number", "6\n11\n", {3, 13}},
    {"no_input_at_all", "", {}},
    {"only_blank_lines", "\n  \n\t\n", {}},
    {"ctrl_z_ends_input_for_good", "6\n\x1a" "11\n-1\n\n", {3}},
    {"ctrl_z_right_behind_a_number", "6\x1a" "11\n", {3}},
    {"ctrl_z_among_leading_blanks", "  \x1a" "6\n", {}},
    {"ctrl_z_at_the_exit_prompt", "-1\n\x1a" "abc\n", {}},
    {"input_ended_at_the_exit_prompt", "6\n-1\n", {3}},
    {"exit_prompt_takes_any_line", "-1\nabc 12 $$\nmore\n", {}},
    {"rest_of_negative_line_dropped", "-1 abc\n\n", {}},
    {"crlf_line_ends", "6\r\n300\r\n11\r\n-1\r\n\r\n", {3, REFUSED, 13}},
    {"cr_line_ends", "6\r300\r11\r-1\r\r", {3, REFUSED, 13}},
    {"cr_as_the_last_byte", "6\r", {3}},
    {"mixed_line_ends", "6\r\n\r\n300\r11\n\r-1\r\n\n", {3, REFUSED, 13}},
};

// A way of connecting standard input and output; what the program writes may not depend on it.
struct Channels {
    const char* name;
    Input in;
    Output out;
};

// Each case runs over all three, so 23 cases make 69 tests. One-byte reads split every multi-byte
// sequence, such as a CR LF pair, between two reads.
const Channels channel_variants[] = {
    {"pipes", Input::PIPE, Output::PIPE},
    {"files", Input::FILE, Output::FILE},
    {"one_byte_reads", Input::ONE_BYTE, Output::PIPE},
};

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of their types. Without them a failure would show the parameter in GoogleTest's
// generic form.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Channels& c, std::ostream* os) { *os << c.name; }

class Dialogue : public ::testing::TestWithParam<std::tuple<DialogueCase, Channels>> {};

TEST_P(Dialogue, OutputAndStatus) {
    const auto& [c, channels] = GetParam();
    const auto r = testsupport::run(testsupport::program_path(), c.input, {.in = channels.in, .out = channels.out});
    EXPECT_EQ(r.output, whole_dialogue(c.replies));
    // Status 0 is also required of the cases whose input ends early: end of input is a normal end,
    // not an error stop.
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogue,
                         ::testing::Combine(::testing::ValuesIn(dialogue_cases),
                                            ::testing::ValuesIn(channel_variants)),
                         [](const auto& info) {
                             // Gives names such as worked_dialogue_over_pipes. GoogleTest accepts
                             // only letters, digits and underscores here and no name twice, which
                             // binds the name fields of both tables.
                             return std::string(std::get<0>(info.param).name) + "_over_" +
                                    std::get<1>(info.param).name;
                         });

// One number line, then -1: the reply to what the number syntax reads. A
// line whose value is negative ends the dialogue at once (no replies; the -1
// is then the exit prompt's line).
struct NumberCase {
    std::string name;
    // Without its line end, which the test adds.
    std::string line;
    std::vector<std::int64_t> replies;
};

// The expected replies are the value's binary digits in reverse order: 11 is 1011 and gives 1101,
// 13; 1000 is 1111101000 and gives 1011111, 95. Based spellings fill 32 bits and are then taken as
// signed, so $FFFFFFFF is -1 and ends the dialogue, while -$FFFFFFFF is 1 and gets a reply.
std::vector<NumberCase> number_cases() {
    std::vector<NumberCase> cases = {
        // The scramble table.
        {"0", "0", {0}},
        {"1", "1", {1}},
        {"2", "2", {1}},
        {"3", "3", {3}},
        {"5", "5", {5}},
        {"6", "6", {3}},
        {"11", "11", {13}},
        {"12", "12", {3}},
        {"13", "13", {11}},
        {"255", "255", {255}},
        {"256", "256", {1}},
        {"299", "299", {425}},
        {"300", "300", {REFUSED}},
        {"301", "301", {361}},
        {"1000", "1000", {95}},
        {"1073741824", "1073741824", {1}},
        {"2147483646", "2147483646", {1073741823}},
        {"2147483647", "2147483647", {2147483647}},
        // 300 goes by the value read, whatever its spelling.
        {"300_with_leading_zero", "0300", {REFUSED}},
        {"300_with_plus", "+300", {REFUSED}},
        {"300_in_hex", "$12C", {REFUSED}},
        {"300_in_hex_0x", "0x12c", {REFUSED}},
        {"300_in_binary", "%100101100", {REFUSED}},
        {"300_in_octal", "&454", {REFUSED}},
        // Other spellings of numbers.
        {"plus_5", "+5", {5}},
        {"minus_0_is_not_negative", "-0", {0}},
        {"hex_1F", "$1F", {31}},
        {"hex_x1F", "x1F", {31}},
        {"hex_0X1f", "0X1f", {31}},
        {"binary_101", "%101", {5}},
        {"octal_17", "&17", {15}},
        {"hex_7FFFFFFF", "$7FFFFFFF", {2147483647}},
        {"minus_hex_FFFFFFFF_is_1", "-$FFFFFFFF", {1}},
        {"twenty_zeros_then_max", std::string(20, '0') + "2147483647", {2147483647}},
        {"254_zeros_then_5", std::string(254, '0') + "5", {5}},
        {"255_zeros_then_5_reads_0", std::string(255, '0') + "5", {0}},
        // A token ends after 255 characters; what follows them is the rest of
        // the line, however it reads.
        {"255_zeros_then_letters_reads_0", std::string(255, '0') + "abc", {0}},
        {"254_zeros_5_then_letters_reads_5", std::string(254, '0') + "5abc", {5}},
        // Every negative value ends the dialogue; -300 is not refused.
        {"minus_1", "-1", {}},
        {"minus_300", "-300", {}},
        {"minus_2147483648", "-2147483648", {}},
        {"hex_80000000", "$80000000", {}},
        {"hex_FFFFFFFF", "$FFFFFFFF", {}},
        {"minus_hex_1", "-$1", {}},
        {"32_binary_ones", "%" + std::string(32, '1'), {}},
        {"octal_37777777777", "&37777777777", {}},
    };
    return cases;
}

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberLine : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberLine, Reply) {
    const NumberCase& c = GetParam();
    // After a line that is not negative, the -1 ends the dialogue and the empty line answers the
    // exit prompt. After a negative one, the empty line is simply left over.
    const auto r = testsupport::run(testsupport::program_path(), c.line + "\n-1\n\n");
    EXPECT_EQ(r.output, whole_dialogue(c.replies));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberLine, ::testing::ValuesIn(number_cases()),
                         [](const auto& info) { return info.param.name; });

// Many replies in one run: the output runs through several 256-byte blocks
// and the end, and still comes out whole and in order.
TEST(DialogueLong, ManyNumbersOverPipeAndFile) {
    std::string input;
    std::vector<std::int64_t> replies;
    for (int i = 0; i < 40; ++i) {
        // Even rounds send 300 with CR LF, odd ones 6 with a bare LF, so refusals and replies
        // alternate, 20 of each, and so do the line ends.
        input += i % 2 ? "6\n" : "300\r\n";
        replies.push_back(i % 2 ? 3 : REFUSED);
    }
    input += "-5\n\n";
    // The same input must give identical bytes on both channels, and the trace names the one that
    // failed.
    for (Output out : {Output::PIPE, Output::FILE}) {
        SCOPED_TRACE(out == Output::PIPE ? "to a pipe" : "to a file");
        const auto r = testsupport::run(testsupport::program_path(), input, {.out = out});
        EXPECT_EQ(r.output, whole_dialogue(replies));
        EXPECT_EQ(r.exit_status, 0);
    }
}

}  // namespace
