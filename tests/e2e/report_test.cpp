// The error report of a read that stops the program: four lines, the failing
// read statement named by its source line, addresses that addr2line finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dialogue.hpp"
#include "process.hpp"

using namespace e2e;
using testsupport::Input;
using testsupport::Output;

namespace {

struct Report {
    unsigned code = 0;
    std::string address;      // of the header
    std::string main_address;  // of the located line in main
    int main_line = 0;
    std::string frame_address;  // of the start-up routine's call of main
    int frame_line = 0;
};

// The whole report as the program writes it to a pipe or file. Fails the test
// when the text is anything else.
Report parse_report(const std::string& text) {
    static const std::regex shape(
        "Runtime error ([0-9]+) at \\$([0-9A-F]{8})\r\n"
        "  \\$([0-9A-F]{8})  main,  line ([0-9]+) of scrambler/Cijfermenger\\.cpp\r\n"
        "  \\$([0-9A-F]{8})  start_program,  line ([0-9]+) of console/startup\\.cpp\r\n"
        "\r\n");
    std::smatch m;
    Report report;
    if (!std::regex_match(text, m, shape)) {
        ADD_FAILURE() << "not a report of an error in main: \"" << text << "\"";
        return report;
    }
    report.code = static_cast<unsigned>(std::stoul(m[1]));
    report.address = m[2];
    report.main_address = m[3];
    report.main_line = std::stoi(m[4]);
    report.frame_address = m[5];
    report.frame_line = std::stoi(m[6]);
    return report;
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
        {"input_is_a_directory", "", Input::DIRECTORY, 21, {}, 0},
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
    const std::vector<int> read_lines = number_read_lines();
    ASSERT_EQ(read_lines.size(), 2u) << "expected one read statement for the first prompt and one for the others";

    const auto r = testsupport::run(testsupport::program_path(), c.input, c.in);
    EXPECT_EQ(r.exit_status, static_cast<int>(c.code % 256));
    EXPECT_EQ(r.error, "");
    // Nothing of the dialogue follows the failing read: the report comes right
    // behind the prompt.
    const std::string dialogue = dialogue_until_prompt(c.replies);
    ASSERT_EQ(r.output.substr(0, dialogue.size()), dialogue);
    const Report report = parse_report(r.output.substr(dialogue.size()));
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.main_address, report.address);
    EXPECT_EQ(report.main_line, read_lines[c.read_statement]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorReport, ::testing::ValuesIn(report_cases()),
                         [](const auto& info) { return info.param.name; });

std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// "<file>:<line>" as addr2line names an address of the program.
std::pair<std::string, int> addr2line(const std::string& tool, const std::string& program, unsigned long address) {
    std::ostringstream hex;
    hex << "0x" << std::hex << address;
    const auto r = testsupport::run(tool, "", Input::PIPE, Output::PIPE, {"-e", program, hex.str()});
    EXPECT_EQ(r.exit_status, 0) << r.error;
    static const std::regex located("(.*):([0-9]+)( \\(discriminator [0-9]+\\))?\n");
    std::smatch m;
    if (!std::regex_match(r.output, m, located)) {
        ADD_FAILURE() << "addr2line gave \"" << r.output << "\"";
        return {"", 0};
    }
    return {m[1], std::stoi(m[2])};
}

bool ends_with_path(const std::string& path, const std::string& tail) {
    return path == tail || (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
                            path[path.size() - tail.size() - 1] == '/');
}

// The error address and the frame address are offsets in the program file:
// the same in every run, and where addr2line finds the same source lines.
TEST(ErrorReportAddresses, SameEveryRunAndFoundByAddr2line) {
    const std::string tool = find_tool("addr2line");
    for (const auto& [input, replies] : {std::pair<std::string, std::vector<std::int64_t>>{"abc\n", {}},
                                         std::pair<std::string, std::vector<std::int64_t>>{"6\nabc\n", {3}}}) {
        SCOPED_TRACE(replies.empty() ? "first prompt" : "later prompt");
        const auto first = testsupport::run(testsupport::program_path(), input);
        const auto second = testsupport::run(testsupport::program_path(), input);
        EXPECT_EQ(first.output, second.output);
        const std::string dialogue = dialogue_until_prompt(replies);
        ASSERT_EQ(first.output.substr(0, dialogue.size()), dialogue);
        const Report report = parse_report(first.output.substr(dialogue.size()));
        if (tool.empty()) continue;

        const auto [file, line] = addr2line(tool, testsupport::program_path(), std::stoul(report.address, nullptr, 16));
        EXPECT_TRUE(ends_with_path(file, "scrambler/Cijfermenger.cpp")) << file;
        EXPECT_EQ(line, report.main_line);
        // A return address: its line is that of the byte before it, the call.
        const auto [frame_file, frame_line] =
            addr2line(tool, testsupport::program_path(), std::stoul(report.frame_address, nullptr, 16) - 1);
        EXPECT_TRUE(ends_with_path(frame_file, "console/startup.cpp")) << frame_file;
        EXPECT_EQ(frame_line, report.frame_line);
    }
    if (tool.empty()) GTEST_SKIP() << "no addr2line on this machine: the addresses were not looked up";
}

// The two read statements are told apart: an error at the first prompt and one
// at a later prompt name different lines and addresses.
TEST(ErrorReportAddresses, FirstAndLaterPromptDiffer) {
    const auto first = testsupport::run(testsupport::program_path(), "abc\n");
    const auto later = testsupport::run(testsupport::program_path(), "6\nabc\n");
    const Report a = parse_report(first.output.substr(dialogue_until_prompt({}).size()));
    const Report b = parse_report(later.output.substr(dialogue_until_prompt({3}).size()));
    EXPECT_NE(a.main_line, b.main_line);
    EXPECT_NE(a.address, b.address);
    EXPECT_EQ(a.frame_address, b.frame_address);
}

// Without debug information every line takes the plain form; the addresses
// and the status stay the same.
TEST(ErrorReportAddresses, StrippedCopyGivesPlainLines) {
    const std::string strip = find_tool("strip");
    if (strip.empty()) GTEST_SKIP() << "no strip on this machine";
    const std::string dir = testsupport::scratch_dir();
    const std::string copy = dir + "/cijfermenger-stripped";
    const auto stripped = testsupport::run(strip, "", Input::PIPE, Output::PIPE,
                                           {"-o", copy, testsupport::program_path()});
    ASSERT_EQ(stripped.exit_status, 0) << stripped.error;

    for (const auto& [input, replies] : {std::pair<std::string, std::vector<std::int64_t>>{"abc\n", {}},
                                         std::pair<std::string, std::vector<std::int64_t>>{"6\nabc\n", {3}}}) {
        SCOPED_TRACE(replies.empty() ? "first prompt" : "later prompt");
        const auto full = testsupport::run(testsupport::program_path(), input);
        const auto plain = testsupport::run(copy, input);
        EXPECT_EQ(plain.exit_status, 106);
        EXPECT_EQ(plain.exit_status, full.exit_status);
        const std::string dialogue = dialogue_until_prompt(replies);
        ASSERT_EQ(plain.output.substr(0, dialogue.size()), dialogue);
        const Report located = parse_report(full.output.substr(dialogue.size()));
        const std::string expected = "Runtime error 106 at $" + located.address + "\r\n" + "  $" + located.address +
                                     "\r\n" + "  $" + located.frame_address + "\r\n" + "\r\n";
        EXPECT_EQ(plain.output.substr(dialogue.size()), expected);
    }
    unlink(copy.c_str());
    rmdir(dir.c_str());
}

}  // namespace
