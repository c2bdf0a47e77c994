// Reading whole numbers through an input channel whose refill is scripted:
// each refill hands out the next chunk, so the tests see exactly what was
// taken, what stays unread and when the channel asked the OS for more.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "handles.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr char CTRL_Z = 26;

// What one OS read delivers: bytes (none is the end of input), or a failure
// with an OS error number.
struct Chunk {
    std::string bytes;
    std::int32_t os_error = 0;
};

Chunk failure(std::int32_t os_error) { return Chunk{"", os_error}; }

std::deque<Chunk> script;
int refills = 0;
int flushes = 0;

// Stands in for FILEREADFUNC: one refill per call, the end of input once the
// script has run out, and a failure reported the way DO_READ reports it.
void scripted_refill(TEXTREC& t) {
    ++refills;
    t.BUFPOS = 0;
    t.BUFEND = 0;
    if (script.empty()) return;
    const Chunk chunk = script.front();
    script.pop_front();
    if (chunk.os_error != 0) {
        ERRNO = chunk.os_error;
        ERRNO2INOUTRES();
        return;
    }
    const auto count = std::min<std::size_t>(chunk.bytes.size(), TEXTRECBUFSIZE);
    std::memcpy(t.BUFPTR, chunk.bytes.data(), count);
    t.BUFEND = static_cast<std::int32_t>(count);
}

void counting_flush(TEXTREC&) { ++flushes; }

class ReadChannel : public RuntimeState {
  protected:
    TEXTREC in;

    void SetUp() override {
        RuntimeState::SetUp();
        script.clear();
        refills = 0;
        flushes = 0;
        OPENSTDIO(in, FMINPUT, UNUSEDHANDLE);
        in.INOUTFUNC = scripted_refill;
    }

    // The chunks in their order; each must fit in one refill. A chunk that
    // does not is cut by the refill, and what the test reads then shows it.
    void feed(const std::vector<Chunk>& chunks) {
        for (const Chunk& chunk : chunks) {
            EXPECT_LE(chunk.bytes.size(), static_cast<std::size_t>(TEXTRECBUFSIZE))
                << "chunk " << script.size() + 1 << " does not fit in one refill";
            script.push_back(chunk);
        }
    }
    // The text in refills of at most 256 bytes, as a file would deliver it.
    void feed_text(const std::string& text) {
        for (std::size_t at = 0; at < text.size(); at += TEXTRECBUFSIZE)
            script.push_back(Chunk{text.substr(at, TEXTRECBUFSIZE)});
    }

    std::int32_t read() {
        std::int32_t value = 12345;  // read_sint stores 0 before anything else
        read_sint(in, value);
        return value;
    }

    // The bytes of the last refill that are still unread.
    std::string unread() const {
        return std::string(in.BUFPTR + in.BUFPOS, static_cast<std::size_t>(in.BUFEND - in.BUFPOS));
    }
};

// --- One line, read as the dialogue reads it --------------------------------

struct LineCase {
    const char* name;
    std::string line;  // before its line end
    std::int32_t value;
    std::uint16_t code;
    std::string left_by_token;  // what read_sint leaves of the line for readln_end
};

class DialogueLine : public ReadChannel, public ::testing::WithParamInterface<LineCase> {
  protected:
    // The line, then rest, which begins with the line end and a line holding
    // 7: a number leaves its line for readln_end, which takes the rest of it
    // and the line end, so the next read finds the 7.
    void read_line_then_seven(const std::string& rest) {
        const LineCase& c = GetParam();
        feed({Chunk{c.line + rest}});

        EXPECT_EQ(read(), c.value);
        EXPECT_EQ(INOUTRES, c.code);
        EXPECT_EQ(unread(), c.left_by_token + rest);
        EXPECT_FALSE(input_ended(in));
        if (c.code != 0) return;  // the dialogue stops here

        readln_end(in);
        EXPECT_EQ(INOUTRES, 0);
        EXPECT_EQ(unread(), rest.substr(2));
        EXPECT_EQ(read(), 7);
        EXPECT_EQ(refills, 1);
    }
};

TEST_P(DialogueLine, ValueCodeAndWhereTheNextReadStarts) { read_line_then_seven("\r\n7\r\n"); }

// A token with sixteen bytes or more behind it in the buffer is read eight
// bytes at a time, a shorter one byte by byte: both give the same.
TEST_P(DialogueLine, TheSameWithMoreLinesBehind) { read_line_then_seven("\r\n7\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n"); }

INSTANTIATE_TEST_SUITE_P(
    Lines, DialogueLine,
    ::testing::Values(
        LineCase{"number", "12", 12, 0, ""},
        LineCase{"blanks_around_and_a_word", "  12  abc", 12, 0, "  abc"},
        LineCase{"tab_before", "\t12", 12, 0, ""},
        LineCase{"word", "abc", 0, 106, ""},
        LineCase{"plus", "+5", 5, 0, ""},
        LineCase{"minus_zero", "-0", 0, 0, ""},
        LineCase{"hex", "0X1f", 31, 0, ""},
        LineCase{"lowest", "-2147483648", LOWEST, 0, ""},
        LineCase{"above_highest", "2147483648", 0, 106, ""},
        LineCase{"below_lowest", "-2147483649", 0, 106, ""},
        LineCase{"eleven_digits", "99999999999", 0, 106, ""},
        LineCase{"twenty_zeros_before_highest", std::string(20, '0') + "2147483647", 2147483647, 0, ""},
        LineCase{"two_to_the_64_plus_one", "18446744073709551617", 0, 106, ""},
        LineCase{"hex_all_ones", "$FFFFFFFF", -1, 0, ""},
        LineCase{"two_numbers", "1 2", 1, 0, " 2"},
        LineCase{"letters_behind", "12abc", 0, 106, ""},
        LineCase{"refused_token_leaves_the_rest", "12abc def", 0, 106, " def"},
        LineCase{"decimal_comma", "12,5", 0, 106, ""},
        LineCase{"minus_blank_five", "- 5", 0, 106, " 5"},
        LineCase{"control_byte_behind", "12\x01x", 12, 0, "\x01x"},
        LineCase{"control_bytes_before", std::string("\0\x01\x1f 5", 5), 5, 0, ""},
        LineCase{"high_byte_is_part_of_the_token", "\xA0" "5", 0, 106, ""},
        LineCase{"eight_digits", "12345678", 12345678, 0, ""},
        LineCase{"nine_digits", "987654321", 987654321, 0, ""},
        LineCase{"highest", "2147483647", 2147483647, 0, ""},
        LineCase{"ten_digits_then_a_nul", std::string("1234567890\0x", 12), 1234567890, 0, std::string("\0x", 2)},
        LineCase{"fifteen_digits", "000000000000042", 42, 0, ""},
        LineCase{"sixteen_digits", "0000000000000042", 42, 0, ""},
        LineCase{"sixteen_digits_out_of_range", "0000002147483648", 0, 106, ""},
        LineCase{"seventeen_digits", "00000000000000042", 42, 0, ""},
        LineCase{"seventeen_digits_out_of_range", "10000000000000000", 0, 106, ""},
        LineCase{"colon_behind_eight_digits", "12345678:", 0, 106, ""},
        LineCase{"slash_behind_seven_digits", "1234567/", 0, 106, ""},
        LineCase{"byte_ff_behind_eight_digits", "12345678\xFF", 0, 106, ""},
        LineCase{"byte_fa_behind_a_digit", "1\xFA" "2", 0, 106, ""},
        LineCase{"minus_alone", "-", 0, 106, ""}),
    CaseName{});

// --- Line ends and the refills they cost ------------------------------------

struct LineEndCase {
    const char* name;
    std::vector<Chunk> chunks;  // 12 and its line end, then 34 on a line of its own
    std::string unread_after_line;
    int refills_after_line;
};

class LineEnd : public ReadChannel, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnd, EndsTheLineAndRefillsOnlyWhereItMust) {
    const LineEndCase& c = GetParam();
    feed(c.chunks);

    EXPECT_EQ(read(), 12);
    readln_end(in);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(unread(), c.unread_after_line);
    EXPECT_EQ(refills, c.refills_after_line);

    EXPECT_EQ(read(), 34);
    EXPECT_EQ(INOUTRES, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, LineEnd,
    ::testing::Values(
        LineEndCase{"lf", {{"12\n34\n"}}, "34\n", 1},
        LineEndCase{"cr_lf", {{"12\r\n34\r\n"}}, "34\r\n", 1},
        LineEndCase{"cr_alone", {{"12\r34\r"}}, "34\r", 1},
        LineEndCase{"lf_then_cr_leaves_the_cr", {{"12\n\r34\n"}}, "\r34\n", 1},
        // After the LF nothing waits for the next line.
        LineEndCase{"lf_last_of_a_refill", {{"12\n"}, {"34\n"}}, "", 1},
        // A CR that ends a refill: readln_end refills to look for the LF.
        LineEndCase{"cr_last_of_a_refill_then_lf", {{"12\r"}, {"\n34\n"}}, "34\n", 2},
        LineEndCase{"cr_last_of_a_refill_then_digit", {{"12\r"}, {"34\n"}}, "34\n", 2},
        // The token's last byte empties the buffer: NEXTCHAR refills at once.
        LineEndCase{"token_ends_a_refill", {{"12"}, {"\r\n34\n"}}, "34\n", 2},
        LineEndCase{"rest_of_line_across_refills", {{"12 ab"}, {"cd\r\n34\n"}}, "34\n", 2}),
    CaseName{});

TEST_F(ReadChannel, BlankLinesAreSkippedWaitingForTheNextLine) {
    feed({{"\r\n"}, {"   \t\r\n"}, {"\n"}, {"\r"}, {"  42  x\r\n9\n"}});
    EXPECT_EQ(read(), 42);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_FALSE(input_ended(in));
    EXPECT_EQ(refills, 5);
    readln_end(in);
    EXPECT_EQ(read(), 9);
}

// --- The end of input ---------------------------------------------------------

// The end of input that ended the number ends its line too: readln_end does
// not ask again (on a terminal that would wait for a line and drop it). Any
// later operation asks the OS anew, and may find more input.
TEST_F(ReadChannel, EndOfInputRightBehindANumber) {
    feed({{"12"}, {""}, {""}, {"-3\n"}});
    EXPECT_EQ(read(), 12);
    EXPECT_FALSE(input_ended(in));
    EXPECT_EQ(refills, 2) << "the refill right after the token's last byte";

    readln_end(in);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(refills, 2) << "the end that ended the number is this line's end";

    EXPECT_EQ(read(), 0);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_TRUE(input_ended(in));
    EXPECT_EQ(refills, 3) << "the end of input is asked for again, not kept";

    EXPECT_EQ(read(), -3) << "the line typed after the ends";
    readln_end(in);
    EXPECT_EQ(unread(), "");
    EXPECT_EQ(refills, 4);
}

// A second read on the same line asks the OS again: the end that ended the
// first number belongs to that number's line end alone, so input that comes
// after it is read, not taken for the end of input.
TEST_F(ReadChannel, SecondReadAfterAnEndBehindTheFirstNumberAsksAgain) {
    feed({{"12"}, {""}, {"34\n"}});
    EXPECT_EQ(read(), 12);
    EXPECT_EQ(refills, 2);

    EXPECT_EQ(read(), 34);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_FALSE(input_ended(in));
    EXPECT_EQ(refills, 3);
}

// Only the readln_end right behind that number skips the OS: a second one, or
// one behind a read that found no number, waits for its line.
TEST_F(ReadChannel, OnlyTheNextReadlnTakesTheEndBehindANumber) {
    feed({{"12"}, {""}, {"weg\n"}, {""}, {""}, {"x\n"}});
    EXPECT_EQ(read(), 12);
    readln_end(in);
    EXPECT_EQ(refills, 2);
    readln_end(in);
    EXPECT_EQ(refills, 3);
    EXPECT_EQ(unread(), "") << "the second readln_end takes a line of its own";

    EXPECT_EQ(read(), 0);
    EXPECT_TRUE(input_ended(in));
    EXPECT_EQ(refills, 4);
    readln_end(in);
    EXPECT_EQ(refills, 5) << "an end found before any number is not kept";
    readln_end(in);
    EXPECT_EQ(refills, 6);
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(ReadChannel, InputAfterAnEndIsReadAgain) {
    feed({{""}, {"  \r\n"}, {""}, {"5\n"}});
    EXPECT_EQ(read(), 0);
    EXPECT_TRUE(input_ended(in));
    EXPECT_EQ(read(), 0) << "end of input in the middle of the skip";
    EXPECT_TRUE(input_ended(in));
    EXPECT_EQ(read(), 5);
    EXPECT_FALSE(input_ended(in));
    EXPECT_EQ(INOUTRES, 0);
}

// --- Ctrl-Z marks -------------------------------------------------------------

struct MarkCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::int32_t value;              // what the first read gives
    std::string unread_at_the_mark;  // from the mark on, once the line is ended
};

class CtrlZMark : public ReadChannel, public ::testing::WithParamInterface<MarkCase> {};

// No operation moves past the mark or asks the OS for more once it is found.
TEST_P(CtrlZMark, IsTheEndOfInputForGood) {
    const MarkCase& c = GetParam();
    feed(c.chunks);
    feed({{"99\n"}});  // never reached

    EXPECT_EQ(read(), c.value);
    EXPECT_EQ(input_ended(in), c.value == 0);
    readln_end(in);
    EXPECT_EQ(unread(), c.unread_at_the_mark);
    const int refills_at_the_mark = refills;

    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE("read " + std::to_string(again) + " behind the mark");
        EXPECT_EQ(read(), 0);
        EXPECT_TRUE(input_ended(in));
        readln_end(in);
        EXPECT_EQ(INOUTRES, 0);
        EXPECT_EQ(unread(), c.unread_at_the_mark);
        EXPECT_EQ(refills, refills_at_the_mark);
    }
}

const std::string Z(1, CTRL_Z);

INSTANTIATE_TEST_SUITE_P(
    Places, CtrlZMark,
    ::testing::Values(
        MarkCase{"right_behind_a_number", {{"12" + Z + "34\r\n"}}, 12, Z + "34\r\n"},
        MarkCase{"in_the_rest_of_the_line", {{"12 ab" + Z + "cd\n"}}, 12, Z + "cd\n"},
        MarkCase{"first_byte_of_the_next_refill", {{"12"}, {Z + "5\n"}}, 12, Z + "5\n"},
        MarkCase{"behind_a_cr_that_ends_a_refill", {{"12\r"}, {Z + "\n5\n"}}, 12, Z + "\n5\n"},
        MarkCase{"first_byte", {{Z + "5\n"}}, 0, Z + "5\n"},
        MarkCase{"behind_blank_lines", {{"\r\n  "}, {"\r\n" + Z + "5"}}, 0, Z + "5"}),
    CaseName{});

// --- The token limit of 255 characters -----------------------------------------

struct LongCase {
    const char* name;
    std::string line;
    std::int32_t value;
};

class LongToken : public ReadChannel, public ::testing::WithParamInterface<LongCase> {};

TEST_P(LongToken, IsCutAt255Characters) {
    const LongCase& c = GetParam();
    feed_text(c.line + "\r\n7\r\n");
    EXPECT_EQ(read(), c.value);
    EXPECT_EQ(INOUTRES, 0);
    readln_end(in);
    EXPECT_EQ(read(), 7) << "readln_end discards what the token left";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongToken,
    ::testing::Values(LongCase{"zeros_255_then_5", std::string(255, '0') + "5", 0},
                      LongCase{"zeros_254_then_5", std::string(254, '0') + "5", 5},
                      LongCase{"zeros_253_then_5_across_refills", "  " + std::string(253, '0') + "5", 5},
                      LongCase{"zeros_600", std::string(600, '0'), 0}),
    CaseName{});

TEST_F(ReadChannel, TokenOf255LeavesTheNextByteUnread) {
    feed_text(std::string(255, '0') + "5\r\n");
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(unread(), "5") << "the 256th byte stays for readln_end";
}

// --- Failing reads ---------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::int32_t value;
    std::uint16_t code_after_read;
    std::uint16_t code_after_line;  // when the read left none
};

class FailingRefill : public ReadChannel, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingRefill, LeavesTheMappedCode) {
    const FailureCase& c = GetParam();
    feed(c.chunks);
    EXPECT_EQ(read(), c.value);
    EXPECT_EQ(INOUTRES, c.code_after_read);
    EXPECT_EQ(ERRNO, 0);
    if (INOUTRES != 0) return;
    readln_end(in);
    EXPECT_EQ(INOUTRES, c.code_after_line);
    EXPECT_EQ(ERRNO, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingRefill,
    ::testing::Values(
#ifdef _WIN32
        // Windows error numbers, through the Windows table.
        FailureCase{"first_read_bad_handle", {failure(6)}, 0, 6, 0},
        FailureCase{"during_the_skip", {{"  \r\n"}, failure(300)}, 0, 300, 0},
        FailureCase{"behind_a_number", {{"12"}, failure(25)}, 12, 156, 0},
        FailureCase{"behind_a_refused_token", {{"1x"}, failure(300)}, 0, 106, 0},
        FailureCase{"looking_for_the_lf", {{"12\r"}, failure(32)}, 12, 0, 5},
        FailureCase{"in_the_rest_of_the_line", {{"12 a"}, failure(183)}, 12, 0, 5}),
#else
        FailureCase{"first_read_bad_handle", {failure(EBADF)}, 0, 6, 0},
        FailureCase{"during_the_skip", {{"  \r\n"}, failure(300)}, 0, 300, 0},
        FailureCase{"behind_a_number", {{"12"}, failure(25)}, 12, 25, 0},
        FailureCase{"behind_a_refused_token", {{"1x"}, failure(300)}, 0, 106, 0},
        FailureCase{"looking_for_the_lf", {{"12\r"}, failure(EACCES)}, 12, 0, 5},
        FailureCase{"in_the_rest_of_the_line", {{"12 a"}, failure(EPERM)}, 12, 0, 5}),
#endif
    CaseName{});

// --- Channels that refuse, and a code already pending -------------------------

struct RefusalCase {
    const char* name;
    std::int32_t mode;
    std::uint16_t pending;
    std::uint16_t code;
};

class RefusedRead : public ReadChannel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRead, TakesNothing) {
    const RefusalCase& c = GetParam();
    in.MODE = c.mode;
    std::memcpy(in.BUFFER, "5\n", 2);
    in.BUFEND = 2;
    feed({{"6\n"}});

    INOUTRES = c.pending;
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(INOUTRES, c.code);
    INOUTRES = c.pending;
    readln_end(in);
    EXPECT_EQ(INOUTRES, c.code);

    EXPECT_EQ(unread(), "5\n");
    EXPECT_EQ(refills, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RefusedRead,
    ::testing::Values(RefusalCase{"open_for_output", FMOUTPUT, 0, 104},
                      RefusalCase{"open_for_append", FMAPPEND, 0, 104},
                      RefusalCase{"closed", FMCLOSED, 0, 103},
                      RefusalCase{"inout", FMINOUT, 0, 103},
                      RefusalCase{"no_mode_at_all", 0, 0, 103},
                      RefusalCase{"code_pending", FMINPUT, 101, 101},
                      RefusalCase{"code_pending_on_a_closed_channel", FMCLOSED, 2, 2}),
    CaseName{});

// --- readln_end alone, as the exit prompt uses it --------------------------------

TEST_F(ReadChannel, ReadlnAloneDiscardsOneWholeLine) {
    feed({{"what 12 -3 \t$x\r\n7\n"}});
    readln_end(in);
    EXPECT_EQ(unread(), "7\n");
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(ReadChannel, ReadlnCallsTheFlushOnlyAtTheEndOfInput) {
    in.FLUSHFUNC = counting_flush;
    struct {
        const char* what;
        std::vector<Chunk> chunks;
        int flushes;
    } const cases[] = {{"no input at all", {}, 1},
                       {"a line without its end", {{"ab"}}, 1},
                       {"a line ended by LF", {{"ab\n"}}, 0},
                       {"CR LF across two refills", {{"ab\r"}, {"\n"}}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        flushes = 0;
        in.BUFPOS = in.BUFEND = 0;
        feed(c.chunks);
        readln_end(in);
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_EQ(INOUTRES, 0);
    }
}

// --- The refill from a real pipe ---------------------------------------------

class PipeInput : public RuntimeState {
  protected:
    TEXTREC in;
};

// Linux reads a pipe whose writer has gone as a plain end; Windows fails the
// read with ERROR_BROKEN_PIPE. Either way the input ends, and neither is a
// failure.
TEST_F(PipeInput, WriterGoneIsTheEndOfInput) {
    Pipe pipe;
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(pipe.put("7"));
    pipe.close_writer();
    OPENSTDIO(in, FMINPUT, handle_of(pipe.read_end));
    std::int32_t value = -1;
    read_sint(in, value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(INOUTRES, 0);
    read_sint(in, value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(input_ended(in));
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(ERRNO, 0);
    readln_end(in);
    EXPECT_EQ(INOUTRES, 0);
}

}  // namespace
