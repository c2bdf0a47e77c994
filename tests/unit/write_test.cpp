// Output items, statement ends, flushing and the write-out of a channel's
// buffer. The tests record each write-out of the buffer, but for the last
// ones, which write to a real pipe and to handles on which every write
// fails.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/os_calls.hpp"
#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "handles.hpp"
#include "letters.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// Its magnitude does not fit an int32, so a writer that negated the value in 32 bits would
// overflow. As a width it must act like other negative widths and add no blanks.
constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

// One entry per write-out, with the bytes that left the buffer.
std::vector<std::string> write_outs;

// Takes the place of the channel's own write-out. Setting BUFPOS back to 0 is part of the job: it
// tells the writer that there is room again, so an item longer than the buffer can go on.
void record_write_out(TEXTREC& t) {
    write_outs.emplace_back(t.BUFPTR, static_cast<std::size_t>(t.BUFPOS));
    t.BUFPOS = 0;
}

// Fixture for a channel whose full or flushed buffer lands in write_outs instead of going to the
// OS. The tests read what has left from write_outs and what has not from waiting().
class WriteChannel : public RuntimeState {
  protected:
    TEXTREC out;

    void SetUp() override {
        RuntimeState::SetUp();
        // The list lives at namespace scope and outlasts each test, so entries of an earlier test
        // would otherwise be counted here.
        write_outs.clear();
        OPENSTDIO(out, FMOUTPUT, UNUSEDHANDLE);  // no device: no write-out at a statement's end
        // Goes after OPENSTDIO, which sets the channel up for its OS handle; from here on a full
        // buffer or a FLUSH reaches the recorder.
        out.INOUTFUNC = record_write_out;
    }

    // The bytes from BUFPTR up to BUFPOS, copied by length since the buffer carries no ending NUL.
    // Reading them takes nothing out of the buffer.
    std::string waiting() const {
        return std::string(out.BUFPTR, static_cast<std::size_t>(out.BUFPOS));
    }
    // write_chars takes the highest index of the array, not its length, hence the minus 1: "ab"
    // goes in with index 1. The text must not be empty or hold a NUL, which would end it early.
    void put(const std::string& text) {
        write_chars(0, out, text.data(), static_cast<std::int32_t>(text.size()) - 1);
    }
};

// --- Right-aligned text ---------------------------------------------------------

struct CharsCase {
    const char* name;
    std::int32_t width;
    // A std::string, so that a case can hold NULs inside the array; such cases give the length
    // explicitly, or the literal would end at its first NUL.
    std::string array;
    // Index of the last byte that belongs to the array, itself included: "abcdef" with 2 gives
    // "abc".
    std::int32_t high_index;
    std::string expected;
};

class WriteChars : public WriteChannel, public ::testing::WithParamInterface<CharsCase> {};

// The text ends at the first NUL or at the high index, whichever comes first, and the width only
// adds blanks before it. All cases stay far below 256 bytes, so nothing may leave the buffer.
TEST_P(WriteChars, RightAlignsTheTextBeforeTheFirstNul) {
    const CharsCase& c = GetParam();
    write_chars(c.width, out, c.array.data(), c.high_index);
    EXPECT_EQ(waiting(), c.expected);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_TRUE(write_outs.empty());
}

const std::string LETTERS_52 = letters(52);

// In nul_inside the text stops at index 3, so a width of 10 gives 10 - 3 = 7 blanks before "abc".
// The width is a minimum: one that is smaller than the text, or negative, neither cuts the text
// nor pads it.
INSTANTIATE_TEST_SUITE_P(
    Texts, WriteChars,
    ::testing::Values(
        CharsCase{"empty_text_in_10", 10, std::string(1, '\0'), 0, std::string(10, ' ')},
        CharsCase{"empty_text_in_0", 0, std::string(1, '\0'), 0, ""},
        CharsCase{"nul_inside", 10, std::string("abc\0def", 7), 6, "       abc"},
        CharsCase{"nul_first", 4, std::string("\0bc", 3), 2, "    "},
        CharsCase{"no_nul_52", 0, LETTERS_52, 51, LETTERS_52},
        CharsCase{"no_nul_in_a_wider_field", 10, "abc", 2, "       abc"},
        CharsCase{"only_up_to_the_high_index", 0, "abcdef", 2, "abc"},
        CharsCase{"width_equal_to_the_text", 3, "abc", 2, "abc"},
        CharsCase{"width_smaller_than_the_text", 2, "abc", 2, "abc"},
        CharsCase{"negative_width", -10, "abc", 2, "abc"},
        CharsCase{"lowest_width", LOWEST, "abc", 2, "abc"}),
    CaseName{});

// "Getal" has 5 characters, so width 8 puts 3 blanks before it and width -1 none; the empty string
// in width 0 adds nothing.
TEST_F(WriteChannel, CountedStringRightAligned) {
    COUNTEDSTRING<16> s;
    s.append("Getal");
    write_string(8, out, s);
    write_string(-1, out, s);
    write_string(0, out, COUNTEDSTRING<3>{});
    EXPECT_EQ(waiting(), "   GetalGetal");
}

// --- Numbers ---------------------------------------------------------------------

struct NumberCase {
    const char* name;
    std::int32_t width;
    bool is_unsigned;
    // 64 bits wide so that one field holds the int32 and the uint32 range alike; is_unsigned
    // decides which of the two it is narrowed to.
    std::int64_t value;
    std::string expected;
};

class WriteNumber : public WriteChannel, public ::testing::WithParamInterface<NumberCase> {};

// The sign counts as part of the field: -5 in width 3 gets one blank, and in width 1 it is still
// written whole.
TEST_P(WriteNumber, DecimalRightAligned) {
    const NumberCase& c = GetParam();
    if (c.is_unsigned)
        write_uint(c.width, out, static_cast<std::uint32_t>(c.value));
    else
        write_sint(c.width, out, static_cast<std::int32_t>(c.value));
    EXPECT_EQ(waiting(), c.expected);
    EXPECT_EQ(INOUTRES, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteNumber,
    ::testing::Values(
        NumberCase{"s13_in_25", 25, false, 13, std::string(23, ' ') + "13"},
        NumberCase{"s0_in_0", 0, false, 0, "0"},
        NumberCase{"minus5_in_3", 3, false, -5, " -5"},
        NumberCase{"minus5_in_2", 2, false, -5, "-5"},
        NumberCase{"minus5_in_1", 1, false, -5, "-5"},
        NumberCase{"lowest", 0, false, LOWEST, "-2147483648"},
        NumberCase{"lowest_in_12", 12, false, LOWEST, " -2147483648"},
        NumberCase{"highest", 0, false, HIGHEST, "2147483647"},
        NumberCase{"minus_one", 0, false, -1, "-1"},
        NumberCase{"ten", 0, false, 10, "10"},
        NumberCase{"billion", 0, false, 1000000000, "1000000000"},
        NumberCase{"negative_width", -3, false, 42, "42"},
        NumberCase{"u4294967295", 0, true, 4294967295LL, "4294967295"},
        NumberCase{"u4294967295_in_11", 11, true, 4294967295LL, " 4294967295"},
        NumberCase{"u2147483648", 0, true, 2147483648LL, "2147483648"},
        NumberCase{"u0", 0, true, 0, "0"},
        NumberCase{"u0_in_3", 3, true, 0, "  0"},
        // The digit count turns over at every power of ten: a field no wider
        // than the number, and a sign, show a miscount.
        NumberCase{"s9", 0, false, 9, "9"},
        NumberCase{"s999", 0, false, 999, "999"},
        NumberCase{"s1000", 0, false, 1000, "1000"},
        NumberCase{"minus1000_in_6", 6, false, -1000, " -1000"},
        NumberCase{"s99999", 0, false, 99999, "99999"},
        NumberCase{"s100000", 0, false, 100000, "100000"},
        NumberCase{"s9999999", 0, false, 9999999, "9999999"},
        NumberCase{"s10000000", 0, false, 10000000, "10000000"},
        NumberCase{"minus10000000_in_10", 10, false, -10000000, " -10000000"},
        NumberCase{"s999999999", 0, false, 999999999, "999999999"},
        // Digits go two at a time: every pair of digits below the top ones,
        // 00 to 09 among them, and a magnitude that comes down to exactly 100
        // between pairs.
        NumberCase{"s100", 0, false, 100, "100"},
        NumberCase{"s10000", 0, false, 10000, "10000"},
        NumberCase{"s1000000", 0, false, 1000000, "1000000"},
        NumberCase{"s100000000", 0, false, 100000000, "100000000"},
        NumberCase{"s10001_comes_down_to_100", 0, false, 10001, "10001"},
        NumberCase{"s10099_comes_down_to_100", 0, false, 10099, "10099"},
        NumberCase{"s1009999_comes_down_to_100", 0, false, 1009999, "1009999"},
        NumberCase{"s100000001_comes_down_to_100", 0, false, 100000001, "100000001"},
        NumberCase{"minus10001_in_8", 8, false, -10001, "  -10001"},
        NumberCase{"u10000", 0, true, 10000, "10000"},
        NumberCase{"u100000009", 0, true, 100000009, "100000009"},
        NumberCase{"pair_05_lowest", 0, false, 305, "305"},
        NumberCase{"pair_07_second", 0, false, 20799, "20799"},
        NumberCase{"pair_01_third", 0, false, 3019999, "3019999"},
        NumberCase{"pair_09_fourth", 0, false, 409999999, "409999999"},
        NumberCase{"pair_02_below_the_top_pair", 0, false, 2102999999, "2102999999"},
        NumberCase{"pairs_0x_at_every_position", 0, false, 2001020304, "2001020304"},
        NumberCase{"u_pairs_0x_at_every_position", 0, true, 4005060708LL, "4005060708"},
        NumberCase{"minus_pairs_0x_at_every_position", 0, false, -2008070605, "-2008070605"}),
    CaseName{});

// --- The 256-byte buffer ----------------------------------------------------------

struct Item {
    // Smallest field for the item; blanks make up the difference when it exceeds the length.
    std::int32_t width;
    int length;
};

struct BlockCase {
    const char* name;
    std::vector<Item> items;
    std::size_t blocks;  // write-outs of 256 bytes while the items went in
    std::int32_t left;   // bytes still waiting after them
};

class FullBuffer : public WriteChannel, public ::testing::WithParamInterface<BlockCase> {};

// A full buffer leaves as one block of 256 bytes only when another byte must
// go in; the rest waits for FLUSH.
TEST_P(FullBuffer, LeavesInBlocksOf256) {
    // The expected output is built separately in stream, blanks included, and then cut into pieces
    // of 256 to compare with what left and what stayed.
    const BlockCase& c = GetParam();
    std::string stream;
    for (const Item& item : c.items) {
        const std::string text = letters(item.length, static_cast<int>(stream.size()));
        // Unlike write_chars, this one gets the number of bytes and not the highest index, so an
        // item of length 0 can be given as it is.
        write_counted(item.width, out, text.data(), item.length);
        if (item.width > item.length) stream += std::string(item.width - item.length, ' ');
        stream += text;
    }
    // Fatal on a mismatch, because the loop below indexes write_outs up to this count.
    ASSERT_EQ(write_outs.size(), c.blocks);
    for (std::size_t k = 0; k < c.blocks; ++k)
        EXPECT_EQ(write_outs[k], stream.substr(256 * k, 256)) << "block " << k;
    EXPECT_EQ(out.BUFPOS, c.left);
    EXPECT_EQ(waiting(), stream.substr(256 * c.blocks));

    FLUSH(out);
    // Each case leaves at least one byte waiting, so the flush adds exactly one more entry,
    // holding the rest.
    ASSERT_EQ(write_outs.size(), c.blocks + 1);
    EXPECT_EQ(write_outs.back(), stream.substr(256 * c.blocks));
    EXPECT_EQ(out.BUFPOS, 0);
}

// blanks_across_the_end: 100 bytes, then 260 - 3 = 257 blanks and 3 letters make 360, so one block
// of 256 leaves and 104 stay. item_of_512 sends only its first block, as no byte follows to push
// the second one out.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FullBuffer,
    ::testing::Values(
        BlockCase{"exactly_256_stay", {{0, 256}}, 0, 256},
        BlockCase{"two_items_make_256", {{0, 200}, {0, 56}}, 0, 256},
        BlockCase{"one_byte_more", {{0, 256}, {0, 1}}, 1, 1},
        BlockCase{"item_across_the_end", {{0, 255}, {0, 2}}, 1, 1},
        BlockCase{"item_of_300_on_an_empty_buffer", {{0, 300}}, 1, 44},
        BlockCase{"item_of_600", {{0, 600}}, 2, 88},
        BlockCase{"item_of_512", {{0, 512}}, 1, 256},
        BlockCase{"two_full_buffers", {{0, 256}, {0, 256}}, 1, 256},
        BlockCase{"blanks_of_300", {{300, 0}}, 1, 44},
        BlockCase{"blanks_across_the_end", {{0, 100}, {260, 3}}, 1, 104}),
    CaseName{});

// A number's field behind every count of waiting bytes near the buffer's end,
// wider and narrower than its digits, up to one wider than a field filled in
// place: what does not fit leaves with one full block, and the bytes behind a
// field are never part of the output.
TEST_F(WriteChannel, NumberFieldsNearTheEnd) {
    struct Field {
        std::int32_t width;
        std::int32_t value;
        std::string text;
    };
    // The lowest value takes 11 characters, so width 25 needs 14 blanks. The last field has width
    // 0 and ten digits, so there the digits alone run across the buffer's end.
    for (const Field& f : {Field{25, LOWEST, std::string(14, ' ') + "-2147483648"},
                           Field{32, 7, std::string(31, ' ') + "7"}, Field{33, 7, std::string(32, ' ') + "7"},
                           Field{0, 1234567890, "1234567890"}}) {
        // Up to 256, where the buffer is already full before the field starts.
        for (int before = 200; before <= 256; ++before) {
            SCOPED_TRACE(std::to_string(f.width) + " after " + std::to_string(before));
            write_outs.clear();
            // The channel is reused for each round, so the bytes left by the round before are
            // dropped here.
            out.BUFPOS = 0;
            // The bar goes directly behind the field: it would land in the wrong place if the
            // field left BUFPOS too far on or too far back.
            const std::string stream = letters(before) + f.text + "|";
            put(letters(before));
            write_sint(f.width, out, f.value);
            put("|");
            // The longest stream is 256 + 33 + 1 = 290 bytes, so at most one block can leave. With
            // exactly 256, as for width 32 after 223 bytes, everything still waits.
            if (stream.size() > 256) {
                ASSERT_EQ(write_outs.size(), 1u);
                EXPECT_EQ(write_outs[0], stream.substr(0, 256));
                EXPECT_EQ(waiting(), stream.substr(256));
            } else {
                EXPECT_TRUE(write_outs.empty());
                EXPECT_EQ(waiting(), stream);
            }
        }
    }
}

// 255 letters leave room for one byte: the carriage return fills the buffer, and the line feed
// pushes the block out and waits alone.
TEST_F(WriteChannel, LineEndAcrossAFullBuffer) {
    put(letters(255));
    writeln_end(out);
    ASSERT_EQ(write_outs.size(), 1u);
    EXPECT_EQ(write_outs[0], letters(255) + "\r");
    EXPECT_EQ(waiting(), "\n");
}

// writeln_end takes the line end from the channel's LINEEND, which is "\r\n" in the other tests;
// here it is replaced by a single line feed.
TEST_F(WriteChannel, LineEndIsTheChannelsOwn) {
    out.LINEEND = TLINEENDSTR{};
    out.LINEEND.append("\n");
    put("ab");
    writeln_end(out);
    EXPECT_EQ(waiting(), "ab\n");
}

// --- Ending a statement -------------------------------------------------------

TEST_F(WriteChannel, StatementEndsWithoutADeviceWriteNothingOut) {
    put("Getal? ");
    write_end(out);
    writeln_end(out);
    writeln_end(out);
    EXPECT_TRUE(write_outs.empty());
    EXPECT_EQ(waiting(), "Getal? \r\n\r\n");
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(WriteChannel, StatementEndsOnADeviceWriteOutAtOnce) {
    // A FLUSHFUNC that is set is what makes a statement's end write the buffer out; for a pipe
    // OPENSTDIO leaves it null.
    out.FLUSHFUNC = record_write_out;
    put("Getal? ");
    EXPECT_TRUE(write_outs.empty()) << "an item only fills the buffer";
    write_end(out);
    put("ab");
    writeln_end(out);
    writeln_end(out);
    // One entry for each statement end, the last one for an empty line that holds only its line
    // end.
    EXPECT_EQ(write_outs, (std::vector<std::string>{"Getal? ", "ab\r\n", "\r\n"}));
    EXPECT_EQ(out.BUFPOS, 0);
}

// --- Refusals: the wrong mode, or a code already pending ----------------------

struct Operation {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // each must work on the channel it is given.
    void (*run)(TEXTREC&);
};

// The items have a width of 5, more than their text, so the padding would show as well if it
// slipped past the check. write_empty_chars has nothing but padding to write.
const Operation OPERATIONS[] = {
    {"write_chars", [](TEXTREC& t) { write_chars(5, t, "xyz", 2); }},
    {"write_empty_chars", [](TEXTREC& t) { write_chars(5, t, "", 0); }},
    {"write_sint", [](TEXTREC& t) { write_sint(5, t, -7); }},
    {"write_uint", [](TEXTREC& t) { write_uint(5, t, 7); }},
    {"write_string", [](TEXTREC& t) {
         COUNTEDSTRING<4> s;
         s.append("xyz");
         write_string(5, t, s);
     }},
    {"writeln_end", [](TEXTREC& t) { writeln_end(t); }},
    {"FLUSH", [](TEXTREC& t) { FLUSH(t); }},
};

// pending is the value of INOUTRES before the operation and code the value expected after it.
struct ModeCase {
    const char* name;
    std::int32_t mode;
    std::uint16_t pending;
    std::uint16_t code;
};

class Refused : public WriteChannel,
                public ::testing::WithParamInterface<std::tuple<Operation, ModeCase>> {};

// Nothing is appended and nothing leaves the buffer, even on a device.
TEST_P(Refused, ChangesNothingButTheCode) {
    const auto& [operation, mode] = GetParam();
    out.FLUSHFUNC = record_write_out;
    // The buffer is filled while the channel is still open for output and no code is pending, as
    // put would otherwise be refused too. Filled to the last byte, it would have to write out a
    // block for even one more byte.
    put(letters(256));
    out.MODE = mode.mode;
    INOUTRES = mode.pending;

    operation.run(out);

    EXPECT_EQ(INOUTRES, mode.code);
    EXPECT_EQ(waiting(), letters(256));
    EXPECT_TRUE(write_outs.empty());
}

// Seven operations with eight modes give 56 tests. A pending code wins over the mode: input with 2
// pending stays 2 and does not become 105.
INSTANTIATE_TEST_SUITE_P(
    Modes, Refused,
    ::testing::Combine(::testing::ValuesIn(OPERATIONS),
                       ::testing::Values(ModeCase{"input", FMINPUT, 0, 105},
                                         ModeCase{"closed", FMCLOSED, 0, 103},
                                         ModeCase{"inout", FMINOUT, 0, 103},
                                         ModeCase{"append", FMAPPEND, 0, 103},
                                         ModeCase{"no_mode", 0, 0, 103},
                                         ModeCase{"pending_on_output", FMOUTPUT, 106, 106},
                                         ModeCase{"pending_on_input", FMINPUT, 2, 2},
                                         ModeCase{"pending_on_closed", FMCLOSED, 300, 300})),
    [](const ::testing::TestParamInfo<std::tuple<Operation, ModeCase>>& info) {
        // GoogleTest needs a unique name for each combination, made of letters, digits and
        // underscores; joining both names gives one such as FLUSH_closed.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// --- The write-out to a real pipe -------------------------------------------

class PipeOutput : public RuntimeState {
  protected:
    TEXTREC out;
};

// A pipe is no character device: a full block leaves at once, the rest at
// the flush and not at the statement's end.
TEST_F(PipeOutput, FullBlockAtOnceTheRestAtTheFlush) {
    Pipe pipe;
    ASSERT_TRUE(pipe.made());
    OPENSTDIO(out, FMOUTPUT, handle_of(pipe.write_end));
    EXPECT_EQ(out.FLUSHFUNC, nullptr) << "a pipe is no character device";
    const std::string text = letters(300);
    write_chars(0, out, text.data(), 299);
    // 300 bytes are one block of 256 and 44 that wait. drain also empties the pipe, so the checks
    // below see only what came later.
    EXPECT_EQ(pipe.drain(), text.substr(0, 256));
    EXPECT_EQ(out.BUFPOS, 44);
    writeln_end(out);
    EXPECT_EQ(pipe.drain(), "");
    FLUSH(out);
    // The 44 waiting letters and the line end leave together, 46 bytes in one flush.
    EXPECT_EQ(pipe.drain(), text.substr(256) + "\r\n");
    EXPECT_EQ(INOUTRES, 0);
}

// --- Failing write-outs to real handles ----------------------------------------

struct Sink {
    const char* name;
    OSHANDLE (*open)();  // a handle on which writing fails, or UNUSEDHANDLE for none at all
};

OSHANDLE no_handle() { return UNUSEDHANDLE; }

#ifdef _WIN32
// The caller gets the write end and must close it. The read end is closed before returning, which
// is what makes each write fail.
OSHANDLE reader_gone() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // UNUSEDHANDLE reports the failed setup: SetUp accepts that value from no_handle alone.
    if (!CreatePipe(&read_end, &write_end, nullptr, 1 << 16)) return UNUSEDHANDLE;
    CloseHandle(read_end);
    return handle_of(write_end);
}

const Sink SINKS[] = {{"no_handle", no_handle}, {"pipe_without_reader", reader_gone}};
#else
// Linux opens this device for writing like any other, but answers each write with "no space left".
OSHANDLE full_device() { return handle_of(::open("/dev/full", O_WRONLY | O_CLOEXEC)); }
// The descriptor is valid, but not open for writing, so the write itself is refused.
OSHANDLE read_only() { return handle_of(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }
// Writing to a pipe without a reader also raises SIGPIPE, which by default ends the process; SetUp
// calls prepare_process before the sink is used.
OSHANDLE reader_gone() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return UNUSEDHANDLE;
    close(fds[0]);
    return handle_of(fds[1]);
}

const Sink SINKS[] = {{"no_handle", no_handle},
                      {"dev_full", full_device},
                      {"read_only_descriptor", read_only},
                      {"pipe_without_reader", reader_gone}};
#endif

// Fixture for a channel with its real write-out on a handle that cannot take the bytes. It owns
// the handle from SetUp to TearDown.
class FailingWrite : public RuntimeState, public ::testing::WithParamInterface<Sink> {
  protected:
    TEXTREC out;
    // Starts as unused so that TearDown closes nothing if SetUp stops before a handle was opened.
    OSHANDLE handle = UNUSEDHANDLE;
    void SetUp() override {
        RuntimeState::SetUp();
        platform::prepare_process();  // a write to a pipe without reader fails instead of ending the test
        handle = GetParam().open();
        // Compares the function pointers: only the sink without a handle may give UNUSEDHANDLE.
        // For the others it means that opening failed, and the fatal check then keeps the test
        // body from running.
        if (GetParam().open != no_handle) {
            ASSERT_NE(handle, UNUSEDHANDLE);
        }
        OPENSTDIO(out, FMOUTPUT, handle);
    }
    void TearDown() override {
        if (handle != UNUSEDHANDLE) close_handle(handle);
        RuntimeState::TearDown();
    }
};

// 101 whatever the OS error was; the bytes are dropped, never tried again.
TEST_P(FailingWrite, Leaves101AndDropsTheBytes) {
    write_chars(0, out, "abc", 2);
    // The three bytes only sat in the buffer until now; this is the first write that reaches the
    // handle.
    FLUSH(out);
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(ERRNO, 0);
    EXPECT_EQ(out.BUFPOS, 0);

    // Cleared by hand, since FLUSH does nothing while a code is pending and the check below would
    // then prove nothing about the buffer.
    INOUTRES = 0;
    FLUSH(out);
    EXPECT_EQ(INOUTRES, 0) << "nothing was kept for a second try";
}

// The item goes on after the failed block; the code stays 101.
TEST_P(FailingWrite, LongItemKeepsItsRest) {
    const std::string text = letters(300);
    write_chars(0, out, text.data(), 299);
    EXPECT_EQ(INOUTRES, 101);
    // The first 256 letters are lost with the failed block, and the other 44 still go into the
    // emptied buffer, although the code was set in the middle of the item.
    EXPECT_EQ(std::string(out.BUFPTR, static_cast<std::size_t>(out.BUFPOS)), text.substr(256));
}

// SINKS differs by platform, so the number of these tests does too: two sinks on Windows and four
// elsewhere.
INSTANTIATE_TEST_SUITE_P(Sinks, FailingWrite, ::testing::ValuesIn(SINKS), CaseName{});

}  // namespace
