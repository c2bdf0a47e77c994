// The error report of a read that stops the program: four lines, the failing
// read statement named by its source line, addresses that addr2line finds,
// and the same report from copies of the program without readable debug
// information or in a folder whose name is hard to spell.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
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

// Whether the text is the report of an error in main, as the program writes
// it to a pipe or file; its parts in parsed.
testing::AssertionResult is_main_report(const std::string& text, report::MainReport& parsed) {
    const std::string problem = report::parse_main_report(text, parsed);
    if (!problem.empty()) return testing::AssertionFailure() << problem;
    return testing::AssertionSuccess();
}

// The line of the start-up routine's call of main that the frame line names.
int frame_line_of(const report::MainReport& parsed) {
    const auto caller = report::location_of(parsed.frame);
    return caller ? caller->line : 0;
}

struct ReportCase {
    std::string name;
    std::string input;
    Input in;
    unsigned code;
    std::vector<std::int64_t> replies;  // before the failing read
    size_t read_statement;              // 0: the first prompt's, 1: the later prompts'
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

std::vector<ReportCase> report_cases() {
    std::vector<ReportCase> cases = {
        {"word_at_first_prompt", "abc\n-1\n\n", Input::PIPE, 106, {}, 0},
        {"word_at_later_prompt", "6\n300\nabc\n-1\n\n", Input::PIPE, 106, {3, REFUSED}, 1},
        {"max_plus_one", "2147483648\n", Input::PIPE, 106, {}, 0},
        {"eleven_nines", "99999999999\n", Input::PIPE, 106, {}, 0},
        {"eleven_nines_at_later_prompt", "1\n99999999999\n", Input::PIPE, 106, {1}, 1},
        {"min_minus_one", "-2147483649\n", Input::PIPE, 106, {}, 0},
        {"word_from_a_file", "6\nabc\n", Input::FILE, 106, {3}, 1},
        // Nothing can be read at all: the OS error gives the code.
        {"input_closed", "", Input::CLOSED, 6, {}, 0},
    };
    // Tokens that are no whole number in the syntax that is read.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"octal_8", "&8"},        {"binary_2", "%2"},          {"dollar_alone", "$"},
        {"x_alone", "x"},         {"0x_alone", "0x"},          {"plus_alone", "+"},
        {"minus_alone", "-"},     {"minus_blank_5", "- 5"},    {"plus_minus_5", "+-5"},
        {"dollar_minus_1", "$-1"}, {"letters_behind", "12abc"}, {"exponent", "1e3"},
        {"decimal_point", "12.5"}, {"decimal_comma", "12,5"},   {"hex_too_long", "$100000000"},
        {"33_binary_ones", "%" + std::string(33, '1')},         {"octal_too_big", "&40000000000"},
        {"byte_above_127", "\xe9"},
    };
    for (const auto& [name, token] : refused) cases.push_back({"token_" + name, token + "\n", Input::PIPE, 106, {}, 0});
    return cases;
}

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, FourLinesNamingTheReadStatement) {
    const ReportCase& c = GetParam();
    if (testsupport::runs_windows_program() && c.in == Input::CLOSED)
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE;
    const std::vector<int> read_lines = number_read_lines();
    ASSERT_EQ(read_lines.size(), 2u) << "expected one read statement for the first prompt and one for the others";

    const auto r = testsupport::run(testsupport::program_path(), c.input, {.in = c.in});
    EXPECT_EQ(r.exit_status, static_cast<int>(c.code % 256));
    EXPECT_EQ(r.error, "");
    // Nothing of the dialogue follows the failing read: the report comes right
    // behind the prompt.
    const std::string dialogue = dialogue_until_prompt(c.replies);
    ASSERT_EQ(r.output.substr(0, dialogue.size()), dialogue);
    report::MainReport parsed;
    ASSERT_TRUE(is_main_report(r.output.substr(dialogue.size()), parsed));
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.main.line, read_lines[c.read_statement]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorReport, ::testing::ValuesIn(report_cases()),
                         [](const auto& info) { return info.param.name; });

struct UnreadableCase {
    const char* name;
    Output out;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

// Standard input that is a folder: the report of the first read, with the OS
// error as its code and status; none when standard output cannot be written
// either, and the status stays the stop's. Linux numbers it 21; Windows may
// not read a folder (1, an invalid function) or may not let it be (5), and
// Windows and Wine answer differently.
TEST_P(UnreadableInput, StopsWithTheReadsOsError) {
    const UnreadableCase& c = GetParam();
    const std::set<int> codes = testsupport::runs_windows_program() ? std::set<int>{1, 5} : std::set<int>{21};
    const auto r = testsupport::run(testsupport::program_path(), "", {.in = Input::DIRECTORY, .out = c.out});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(codes.count(r.exit_status), 1u) << "exit status " << r.exit_status;
    if (c.out != Output::PIPE) {
        EXPECT_EQ(r.output, "");
        return;
    }
    const std::string dialogue = dialogue_until_prompt({});
    ASSERT_EQ(r.output.substr(0, dialogue.size()), dialogue);
    report::MainReport parsed;
    ASSERT_TRUE(is_main_report(r.output.substr(dialogue.size()), parsed));
    EXPECT_EQ(static_cast<int>(parsed.code), r.exit_status);
    EXPECT_EQ(parsed.main.line, number_read_lines().at(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableInput,
                         ::testing::Values(UnreadableCase{"input_is_a_directory", Output::PIPE},
                                           UnreadableCase{"input_a_directory_output_reader_gone",
                                                          Output::READER_GONE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The error address and the frame address are offsets in the program file:
// the same in every run, and where addr2line finds the same source lines.
TEST(ErrorReportAddresses, SameEveryRunAndFoundByAddr2line) {
    const bool have_addr2line = !testsupport::addr2line_path().empty();
    for (const auto& [input, replies] : {std::pair<std::string, std::vector<std::int64_t>>{"abc\n", {}},
                                         std::pair<std::string, std::vector<std::int64_t>>{"6\nabc\n", {3}}}) {
        SCOPED_TRACE(replies.empty() ? "first prompt" : "later prompt");
        const auto first = testsupport::run(testsupport::program_path(), input);
        const auto second = testsupport::run(testsupport::program_path(), input);
        EXPECT_EQ(first.output, second.output);
        const std::string dialogue = dialogue_until_prompt(replies);
        ASSERT_EQ(first.output.substr(0, dialogue.size()), dialogue);
        report::MainReport parsed;
        ASSERT_TRUE(is_main_report(first.output.substr(dialogue.size()), parsed));
        if (!have_addr2line) continue;

        // The error address is the return address of the failing statement's
        // io_check: its line is that of the call before it. The byte at the
        // address itself may belong to the next statement, or to a routine
        // inlined there.
        const auto in_main =
            testsupport::look_up(testsupport::program_path(), std::stoul(parsed.address, nullptr, 16) - 1);
        ASSERT_TRUE(in_main);
        EXPECT_NE(in_main->routine.find(report::MAIN.name), std::string::npos) << in_main->routine;
        EXPECT_TRUE(report::ends_with_path(in_main->file, report::MAIN.source)) << in_main->file;
        EXPECT_EQ(in_main->line, parsed.main.line);
        // A return address: its line is that of the byte before it, the call.
        const auto caller =
            testsupport::look_up(testsupport::program_path(), std::stoul(parsed.frame_address, nullptr, 16) - 1);
        ASSERT_TRUE(caller);
        EXPECT_NE(caller->routine.find(report::STARTUP.name), std::string::npos) << caller->routine;
        EXPECT_TRUE(report::ends_with_path(caller->file, report::STARTUP.source)) << caller->file;
        EXPECT_EQ(caller->line, frame_line_of(parsed));
    }
    if (!have_addr2line) GTEST_SKIP() << "no addr2line in this toolchain: the addresses were not looked up";
}

// The two read statements are told apart: an error at the first prompt and one
// at a later prompt name different lines and addresses.
TEST(ErrorReportAddresses, FirstAndLaterPromptDiffer) {
    const auto first = testsupport::run(testsupport::program_path(), "abc\n");
    const auto later = testsupport::run(testsupport::program_path(), "6\nabc\n");
    report::MainReport a, b;
    ASSERT_TRUE(is_main_report(first.output.substr(dialogue_until_prompt({}).size()), a));
    ASSERT_TRUE(is_main_report(later.output.substr(dialogue_until_prompt({3}).size()), b));
    EXPECT_NE(a.main.line, b.main.line);
    EXPECT_NE(a.address, b.address);
    EXPECT_EQ(a.frame_address, b.frame_address);
}

// Without debug information every line takes the plain form, whatever else
// the program file still holds (its symbol table, or debug information the
// program cannot read); the addresses and the status stay the same. A PE
// image cannot have its debug sections compressed: one holds bytes that are
// no debug information instead.
TEST(ErrorReportAddresses, CopiesWithoutReadableDebugInformationGivePlainLines) {
    struct Copy {
        const char* what;
        std::string tool;
        std::vector<std::string> args;
    };
    const std::string strip = testsupport::strip_path();
    const std::string objcopy = testsupport::objcopy_path();
    if (strip.empty() || objcopy.empty()) {
        ASSERT_FALSE(testsupport::runs_windows_program()) << "the Windows build names its strip and objcopy";
        GTEST_SKIP() << "no strip or objcopy in this toolchain";
    }
    const std::string dir = testsupport::scratch_dir();
    const std::string program = testsupport::program_path();
    // The copy keeps the program's kind: a Windows program's name ends in .exe.
    const bool pe = testsupport::is_windows_program(program);
    const std::string path = dir + "/cijfermenger-copy" + (pe ? ".exe" : "");
    const std::string junk = dir + "/junk";
    ASSERT_TRUE(testsupport::write_file(junk, std::string(65536, '\xFF')));
    const Copy unreadable = pe ? Copy{"debug information unreadable", objcopy,
                                      {"--update-section", ".debug_info=" + junk, program, path}}
                               : Copy{"debug sections unreadable", objcopy,
                                      {"--compress-debug-sections=zstd", program, path}};
    for (const Copy& copy : {Copy{"stripped", strip, {"-o", path, program}},
                             Copy{"debug sections stripped", strip, {"--strip-debug", "-o", path, program}},
                             unreadable}) {
        SCOPED_TRACE(copy.what);
        const auto made = testsupport::run(copy.tool, "", {.args = copy.args});
        ASSERT_EQ(made.exit_status, 0) << made.error;

        for (const auto& [input, replies] : {std::pair<std::string, std::vector<std::int64_t>>{"abc\n", {}},
                                             std::pair<std::string, std::vector<std::int64_t>>{"6\nabc\n", {3}}}) {
            SCOPED_TRACE(replies.empty() ? "first prompt" : "later prompt");
            const auto full = testsupport::run(program, input);
            const auto plain = testsupport::run(path, input);
            EXPECT_EQ(plain.exit_status, 106);
            EXPECT_EQ(plain.exit_status, full.exit_status);
            const std::string dialogue = dialogue_until_prompt(replies);
            ASSERT_EQ(plain.output.substr(0, dialogue.size()), dialogue);
            report::MainReport located;
            ASSERT_TRUE(is_main_report(full.output.substr(dialogue.size()), located));
            const std::string expected = report::header_start(106) + located.address + CRLF + "  $" +
                                         located.address + CRLF + "  $" + located.frame_address + CRLF + CRLF;
            EXPECT_EQ(plain.output.substr(dialogue.size()), expected);
        }
    }
    testsupport::remove_scratch_dir(dir);
}

// A Windows program reads its debug information by a path in the ANSI code
// page, which GetModuleFileNameA gives with '?' for every letter the code
// page lacks: a path that opens nothing. From such a folder the report still
// finds its lines (by the short 8.3 form of the path): it is the report the
// program gives from its own folder, addresses and located lines alike. 日本
// is the case seen (a code page such as 1252, a western Windows's and Wine's
// in an English or C locale, lacks it); the second name mixes scripts and an
// emoji, which no ANSI code page but UTF-8 has all of. A Linux program reads
// any name as bytes and must give the same.
TEST(ErrorReportLines, FoundFromAFolderTheCodePageCannotSpell) {
    const std::string program = testsupport::program_path();
    const auto original = testsupport::run(program, "6\nabc\n");
    ASSERT_EQ(original.exit_status, 106);
    const std::string dialogue = dialogue_until_prompt({3});
    ASSERT_EQ(original.output.substr(0, dialogue.size()), dialogue);
    report::MainReport located;
    ASSERT_TRUE(is_main_report(original.output.substr(dialogue.size()), located));
    const std::string name = testsupport::is_windows_program(program) ? "cijfermenger.exe" : "cijfermenger";
    const std::string dir = testsupport::scratch_dir();
    for (const std::string folder : {"日本", "日本 Ωμέγα שלום 😀"}) {
        SCOPED_TRACE(folder);
        const std::filesystem::path copy = std::filesystem::path(dir) / folder / name;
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
