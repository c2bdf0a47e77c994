// The Windows program where the shared tests cannot follow it under Wine:
// standard input that cannot be read stops it with the OS error of the read,
// and Windows and Wine give different ones; and broken channels, without the
// closed standard descriptor, which Wine cannot hand on (its own files take
// the number). The Windows build runs these against its program
// (tests/windows).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "process.hpp"

using namespace e2e;
using testsupport::Input;
using testsupport::Output;

namespace {

struct UnreadableCase {
    const char* name;
    Input in;
    Output out;
    // The codes the read may fail with: a folder cannot be read (1, an
    // invalid function), or may not be (5).
    std::set<int> codes;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

// The report of the first read, with the OS error as its code and status;
// none when standard output cannot be written either, and the status stays
// the stop's.
TEST_P(UnreadableInput, StopsWithTheReadsOsError) {
    const UnreadableCase& c = GetParam();
    const auto r = testsupport::run(testsupport::program_path(), "", c.in, c.out);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(c.codes.count(r.exit_status), 1u) << "exit status " << r.exit_status;
    if (c.out != Output::PIPE) {
        EXPECT_EQ(r.output, "");
        return;
    }
    const std::string dialogue = dialogue_until_prompt({});
    ASSERT_EQ(r.output.substr(0, dialogue.size()), dialogue);
    report::MainReport parsed;
    EXPECT_EQ(report::parse_main_report(r.output.substr(dialogue.size()), parsed), "");
    EXPECT_EQ(static_cast<int>(parsed.code), r.exit_status);
    EXPECT_EQ(parsed.main.line, number_read_lines().at(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableInput,
    ::testing::Values(UnreadableCase{"input_is_a_directory", Input::DIRECTORY, Output::PIPE, {1, 5}},
                      UnreadableCase{"input_a_directory_output_reader_gone", Input::DIRECTORY, Output::READER_GONE,
                                     {1, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// A write-out that fails while the dialogue runs stops it there. The first
// write-out comes with the second answer; a program that went on would meet
// the word on the seventh line and stop with 106 instead.
TEST(WriteFailureStops, NoReadAfterTheFailingWriteOut) {
    std::string input;
    for (int i = 0; i < 6; ++i) input += "6\n";
    input += "abc\n";
    const auto r = testsupport::run(testsupport::program_path(), input, Input::PIPE, Output::READER_GONE);
    EXPECT_EQ(r.exit_status, 101);
}

// Nothing goes to standard error, so a broken one changes nothing: not the
// output, not the status, neither for a normal end nor for an error stop.
TEST(BrokenStandardError, ChangesNothing) {
    for (Output err : {Output::DEV_FULL, Output::READER_GONE}) {
        SCOPED_TRACE(err == Output::DEV_FULL ? "standard error /dev/full" : "standard error's reader gone");
        const auto normal =
            testsupport::run(testsupport::program_path(), "6\n-1\n\n", Input::PIPE, Output::PIPE, {}, 120, err);
        EXPECT_EQ(normal.exit_status, 0);
        EXPECT_EQ(normal.output, whole_dialogue({3}));
        const auto stopped =
            testsupport::run(testsupport::program_path(), "abc\n", Input::PIPE, Output::PIPE, {}, 120, err);
        EXPECT_EQ(stopped.exit_status, 106);
        const std::string dialogue = dialogue_until_prompt({});
        ASSERT_EQ(stopped.output.substr(0, dialogue.size()), dialogue);
        report::MainReport parsed;
        EXPECT_EQ(report::parse_main_report(stopped.output.substr(dialogue.size()), parsed), "");
        EXPECT_EQ(parsed.code, 106u);
    }
}

}  // namespace
