// The Windows program where the shared tests cannot follow it under Wine:
// standard input that cannot be read stops it with the OS error of the read,
// and Windows and Wine give different ones; broken channels, without the
// closed standard descriptor, which Wine cannot hand on (its own files take
// the number); debug information made unreadable the way a PE image allows;
// and the program in a folder whose name the ANSI code page cannot spell.
// The Windows build runs these against its program (tests/windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "files.hpp"
#include "process.hpp"
#include "tools.hpp"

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

// Without debug information every line takes the plain form, whatever else
// the program file still holds (its symbol table, or debug information the
// reader cannot make sense of); the addresses and the status stay the same.
// A PE image cannot have its debug sections compressed: one holds bytes that
// are no debug information instead.
TEST(ErrorReportAddresses, CopiesWithoutReadableDebugInformationGivePlainLines) {
    struct Copy {
        const char* what;
        std::string tool;
        std::vector<std::string> args;
    };
    const std::string strip = testsupport::strip_path();
    const std::string objcopy = testsupport::objcopy_path();
    ASSERT_NE(strip, "");
    ASSERT_NE(objcopy, "");
    const std::string dir = testsupport::scratch_dir();
    const std::string program = testsupport::program_path();
    const std::string path = dir + "/cijfermenger-copy.exe";
    const std::string junk = dir + "/junk";
    ASSERT_TRUE(testsupport::write_file(junk, std::string(65536, '\xFF')));
    for (const Copy& copy : {Copy{"stripped", strip, {"-o", path, program}},
                             Copy{"debug sections stripped", strip, {"--strip-debug", "-o", path, program}},
                             Copy{"debug information unreadable", objcopy,
                                  {"--update-section", ".debug_info=" + junk, program, path}}}) {
        SCOPED_TRACE(copy.what);
        const auto made = testsupport::run(copy.tool, "", Input::PIPE, Output::PIPE, copy.args);
        ASSERT_EQ(made.exit_status, 0) << made.error;

        for (const auto& [input, replies] : {std::pair<std::string, std::vector<std::int64_t>>{"abc\n", {}},
                                             std::pair<std::string, std::vector<std::int64_t>>{"6\nabc\n", {3}}}) {
            SCOPED_TRACE(replies.empty() ? "first prompt" : "later prompt");
            const auto full = testsupport::run(program, input);
            const auto plain = testsupport::run(path, input);
            EXPECT_EQ(plain.exit_status, 106);
            const std::string dialogue = dialogue_until_prompt(replies);
            ASSERT_EQ(plain.output.substr(0, dialogue.size()), dialogue);
            report::MainReport located;
            ASSERT_EQ(report::parse_main_report(full.output.substr(dialogue.size()), located), "");
            const std::string expected = report::header_start(106) + located.address + CRLF + "  $" +
                                         located.address + CRLF + "  $" + located.frame_address + CRLF + CRLF;
            EXPECT_EQ(plain.output.substr(dialogue.size()), expected);
        }
    }
    testsupport::remove_scratch_dir(dir);
}

// The debug information is read by a path in the ANSI code page, which
// GetModuleFileNameA gives with '?' for every letter the code page lacks: a
// path that opens nothing. From such a folder the report still finds its
// lines (by the short 8.3 form of the path): it is the report the program
// gives from its own folder, addresses and located lines alike. 日本 is the
// case seen (a code page such as 1252, a western Windows's and Wine's in an
// English or C locale, lacks it); the second name mixes scripts and an emoji,
// which no ANSI code page but UTF-8 has all of.
TEST(ErrorReportLines, FoundFromAFolderTheCodePageCannotSpell) {
    const std::string program = testsupport::program_path();
    const auto original = testsupport::run(program, "6\nabc\n");
    ASSERT_EQ(original.exit_status, 106);
    const std::string dialogue = dialogue_until_prompt({3});
    ASSERT_EQ(original.output.substr(0, dialogue.size()), dialogue);
    report::MainReport located;
    ASSERT_EQ(report::parse_main_report(original.output.substr(dialogue.size()), located), "");
    const std::string dir = testsupport::scratch_dir();
    for (const std::string folder : {"日本", "日本 Ωμέγα שלום 😀"}) {
        SCOPED_TRACE(folder);
        const std::filesystem::path copy = std::filesystem::path(dir) / folder / "cijfermenger.exe";
        std::error_code error;
        std::filesystem::create_directory(copy.parent_path(), error);
        ASSERT_FALSE(error) << error.message();
        std::filesystem::copy_file(program, copy, error);
        ASSERT_FALSE(error) << error.message();
        const auto r = testsupport::run(copy.string(), "6\nabc\n");
        EXPECT_EQ(r.exit_status, 106);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.output, original.output);
    }
    testsupport::remove_scratch_dir(dir);
}

}  // namespace
