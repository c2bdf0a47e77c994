// Standard output that cannot be written: status 101, nothing else to see.
// (Standard input that cannot be read is in report_test.cpp, with its report.)
// And the null device, a character device that takes all: written at the end
// of every statement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dialogue.hpp"
#include "files.hpp"
#include "process.hpp"
#include "runner.hpp"
#include "tools.hpp"

using namespace e2e;
using testsupport::Input;
using testsupport::Output;

namespace {

struct BrokenOutput {
    const char* name;
    Output out;
};

const BrokenOutput broken_outputs[] = {
    {"dev_full", Output::DEV_FULL},
    {"closed", Output::CLOSED},
    {"reader_gone", Output::READER_GONE},
};

struct Length {
    const char* name;
    std::string input;
    size_t dialogue_bytes;  // what the dialogue writes
    bool fails_while_running;
};

// A short dialogue fits in the buffer: on a pipe, or with no channel at all,
// it fails only in the flush at the end of a normal end. A long one fails at
// its first write-out, while the dialogue runs. (/dev/full is a character
// device, written at the end of every statement: it fails at the first line.)
const Length lengths[] = {
    {"short", "-1\n\n", whole_dialogue({}).size(), false},
    {"long", "6\n300\n11\n12\n13\n-1\n\n", whole_dialogue({3, REFUSED, 13, 3, 11}).size(), true},
};

void PrintTo(const BrokenOutput& b, std::ostream* os) { *os << b.name; }
void PrintTo(const Length& l, std::ostream* os) { *os << l.name; }

class WriteFailure : public ::testing::TestWithParam<std::tuple<BrokenOutput, Length>> {};

TEST_P(WriteFailure, Status101AndNothingElse) {
    const auto& [broken, length] = GetParam();
    if (testsupport::runs_windows_program() && broken.out == Output::CLOSED)
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE;
    ASSERT_EQ(length.dialogue_bytes > 256, length.fails_while_running);
    const auto r = testsupport::run(testsupport::program_path(), length.input, {.out = broken.out});
    EXPECT_EQ(r.exit_status, 101);
    EXPECT_EQ(r.signal, 0);  // a reader that has gone is no reason to die of SIGPIPE
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailure,
                         ::testing::Combine(::testing::ValuesIn(broken_outputs), ::testing::ValuesIn(lengths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A write-out that fails while the dialogue runs stops it there. The first
// write-out comes with the second answer; a program that went on would meet
// the word on the seventh line and stop with 106 instead.
class WriteFailureStopsTheDialogue : public ::testing::TestWithParam<BrokenOutput> {};

TEST_P(WriteFailureStopsTheDialogue, NoReadAfterTheFailingWriteOut) {
    if (testsupport::runs_windows_program() && GetParam().out == Output::CLOSED)
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE;
    std::string input;
    for (int i = 0; i < 6; ++i) input += "6\n";
    input += "abc\n";
    const auto r = testsupport::run(testsupport::program_path(), input, {.out = GetParam().out});
    EXPECT_EQ(r.exit_status, 101);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailureStopsTheDialogue,
                         ::testing::Values(BrokenOutput{"closed", Output::CLOSED},
                                           BrokenOutput{"reader_gone", Output::READER_GONE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file-size limit: a write-out that the OS takes only in part has failed,
// and so has one that starts at the limit (the OS answers it with SIGXFSZ,
// whose default action would end the program with the output lost). The last
// write-out of a normal run too: with room in the file for the first block
// and 4 bytes more, or for the first block alone, the final flush fails, the
// end of the closing text is lost, and the status says so.
TEST(WriteFailureStops, FileSizeLimitAtTheFinalFlushGives101) {
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "a file-size limit is Linux's: its signal ends Wine";
    const std::string dialogue = whole_dialogue({3});
    ASSERT_GT(dialogue.size(), 256u + 4) << "the final flush must cross the limit";
    ASSERT_LE(dialogue.size(), 512u) << "one block while the dialogue runs, the rest at the end";
    for (const unsigned long long room : {256ull + 4, 256ull}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        testsupport::RunOptions options;
        options.out = Output::FILE;
        options.file_size_limit = room;
        const auto r = testsupport::run(testsupport::program_path(), "6\n-1\n\n", options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 101);
        EXPECT_EQ(r.output, dialogue.substr(0, room));
        EXPECT_EQ(r.error, "");
    }
}

// The same limit met while the dialogue runs: the block that starts at it
// fails, and the program stops there with what fit in the file.
TEST(WriteFailureStops, FileSizeLimitWhileTheDialogueRuns) {
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "a file-size limit is Linux's: its signal ends Wine";
    std::string input;
    std::vector<std::int64_t> replies;
    for (int n = 1; n <= 29; ++n) {
        input += std::to_string(n) + "\n";
        replies.push_back(reply_to(n));
    }
    input += "-1\n\n";
    constexpr unsigned long long room = 1024;
    ASSERT_GT(whole_dialogue(replies).size(), room + 256);
    testsupport::RunOptions options;
    options.out = Output::FILE;
    options.file_size_limit = room;
    const auto r = testsupport::run(testsupport::program_path(), input, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 101);
    EXPECT_EQ(r.output, whole_dialogue(replies).substr(0, room));
}

// Descriptors handed over non-blocking, as another program may leave them
// (the open file is shared with it, so the program keeps the flag): a read
// that finds nothing yet, and a write that finds the pipe full, wait until
// the descriptor is ready, and nothing is lost.
struct NonBlocking {
    const char* name;
    bool input;   // one byte at a time, each sent only when the last was taken
    bool output;  // to a slow reader, which reads only a full pipe
};

void PrintTo(const NonBlocking& c, std::ostream* os) { *os << c.name; }

class HandedOverNonBlocking : public ::testing::TestWithParam<NonBlocking> {};

TEST_P(HandedOverNonBlocking, WaitsAndLosesNothing) {
    const NonBlocking& c = GetParam();
    std::string input;
    std::vector<std::int64_t> replies;
    for (int n = 0; n < (c.output ? 600 : 20); ++n) {
        input += std::to_string(n) + "\n";
        replies.push_back(reply_to(n));
    }
    input += "-1\n\n";
    testsupport::RunOptions options;
    options.in = c.input ? Input::ONE_BYTE : Input::PIPE;
    options.nonblocking_input = c.input;
    options.nonblocking_output = c.output;
    options.slow_reader = c.output;
    const auto r = testsupport::run(testsupport::program_path(), input, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.output, whole_dialogue(replies));
    EXPECT_EQ(r.error, "");
}

INSTANTIATE_TEST_SUITE_P(Channels, HandedOverNonBlocking,
                         ::testing::Values(NonBlocking{"input", true, false}, NonBlocking{"output", false, true},
                                           NonBlocking{"both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An error stop whose report cannot be written either keeps its own code:
// the failing flushes at its end change nothing.
TEST(WriteFailureStops, ErrorStopKeepsItsCodeWhenOutputFails) {
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE
                     << ": UnreadableInput in e2e_report checks an unreadable input with the output's reader gone";
    struct Case {
        const char* what;
        Input in;
        Output out;
        int status;
    };
    for (const Case& c : {Case{"input and output closed", Input::CLOSED, Output::CLOSED, 6},
                          Case{"input closed, output's reader gone", Input::CLOSED, Output::READER_GONE, 6},
                          Case{"input a directory, output closed", Input::DIRECTORY, Output::CLOSED, 21}}) {
        SCOPED_TRACE(c.what);
        const auto r = testsupport::run(testsupport::program_path(), "", {.in = c.in, .out = c.out});
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.error, "");
    }
    // A word read with the output gone is the same.
    const auto r = testsupport::run(testsupport::program_path(), "abc\n", {.out = Output::CLOSED});
    EXPECT_EQ(r.exit_status, 106);
}

// Nothing goes to standard error, so a broken one changes nothing: not the
// output, not the status, neither for a normal end nor for an error stop.
class BrokenStandardError : public ::testing::TestWithParam<BrokenOutput> {};

TEST_P(BrokenStandardError, ChangesNothing) {
    const Output err = GetParam().out;
    if (testsupport::runs_windows_program() && err == Output::CLOSED)
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE;
    const auto normal = testsupport::run(testsupport::program_path(), "6\n-1\n\n", {.err = err});
    EXPECT_EQ(normal.exit_status, 0);
    EXPECT_EQ(normal.output, whole_dialogue({3}));
    const auto stopped = testsupport::run(testsupport::program_path(), "abc\n", {.err = err});
    EXPECT_EQ(stopped.exit_status, 106);
    const std::string dialogue = dialogue_until_prompt({});
    ASSERT_EQ(stopped.output.substr(0, dialogue.size()), dialogue);
    report::MainReport parsed;
    EXPECT_EQ(report::parse_main_report(stopped.output.substr(dialogue.size()), parsed), "");
    EXPECT_EQ(parsed.code, 106u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenStandardError, ::testing::ValuesIn(broken_outputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of every write call that strace logged with -xx, in their order.
std::vector<std::string> written(const std::string& log) {
    static const std::regex call(R"re(write\([0-9]+, "((?:\\x[0-9a-f]{2})*)")re");
    std::vector<std::string> writes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call)) continue;
        const std::string escaped = m[1];
        std::string bytes;
        for (std::size_t at = 0; at + 4 <= escaped.size(); at += 4)
            bytes += static_cast<char>(std::strtol(escaped.substr(at + 2, 2).c_str(), nullptr, 16));
        writes.push_back(bytes);
    }
    return writes;
}

// On a character device each statement's text leaves at the statement's end,
// in one write: the null device shows it in the program's write calls, as
// strace sees them (those of a Windows program's runner among them).
TEST(CharacterDevice, NullDeviceIsWrittenAtTheEndOfEveryStatement) {
    const std::string strace = testsupport::find_on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "no strace on this machine";
    const std::string dir = testsupport::scratch_dir();
    const std::string log = dir + "/writes";
    testsupport::RunOptions options;
    options.out = Output::DEV_NULL;
    options.args = {"-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-xx", "-s", "4096", "-o", log};
    for (const std::string& word : testsupport::command_line(testsupport::program_path(), {}))
        options.args.push_back(word);
    const auto r = testsupport::run(strace, "6\n300\n-1\n\n", options);
    EXPECT_EQ(r.exit_status, 0) << r.error;
    std::string logged;
    ASSERT_TRUE(testsupport::read_file(log, logged)) << log;
    testsupport::remove_scratch_dir(dir);

    const std::vector<std::string> statements{INTRO + CRLF, FIRST_PROMPT,      answer_line(3),
                                              NEXT_PROMPT,  REFUSAL + CRLF,    NEXT_PROMPT,
                                              CLOSING + CRLF, EXIT_PROMPT};
    // Every write that carries any of the dialogue's text.
    std::vector<std::string> dialogue_writes;
    for (const std::string& bytes : written(logged)) {
        for (const std::string& text : {INTRO, FIRST_PROMPT, RESULT_TEXT, NEXT_PROMPT, REFUSAL, CLOSING, EXIT_PROMPT}) {
            if (bytes.find(text.substr(0, 12)) != std::string::npos) {
                dialogue_writes.push_back(bytes);
                break;
            }
        }
    }
    EXPECT_EQ(dialogue_writes, statements);
}

}  // namespace
