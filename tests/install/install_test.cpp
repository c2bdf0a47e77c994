// Installs this build with `cmake --install --prefix /usr` into a scratch
// root (DESTDIR), as a package build does, and runs the installed program
// from there: it must be where a Debian user looks for a game, carry its
// manual page, and still have the debug information its error report reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Input;
using testsupport::Output;
using testsupport::RunResult;

const std::string CRLF = "\r\n";
const std::string INTRO = "Zoek uit wat de Cijfermenger doet, bijv. met 300 ...";
const std::string FIRST_PROMPT = "Geef een natuurlijk getal (< 0 stopt): ";
const std::string NEXT_PROMPT = "Geef nog een natuurlijk getal (< 0 stopt): ";
const std::string CLOSING_QUESTION = "Weet je nu wat de Cijfermenger doet?";
const std::string EXIT_PROMPT = "Tik <return> om programma te verlaten: ";

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool is_hex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool is_decimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The lines of a text whose every line ends in CR LF; a rest without its
// line end counts as one more line, so that it shows in a mismatch.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find(CRLF, at)) != std::string::npos; at = end + CRLF.size())
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

class InstalledTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = testsupport::scratch_dir();
        ASSERT_EQ(setenv("DESTDIR", root_.c_str(), 1), 0);
        install_ = testsupport::run(CMAKE_COMMAND_PATH, "", Input::PIPE, Output::PIPE,
                                    {"--install", BUILD_DIR, "--prefix", "/usr"});
        unsetenv("DESTDIR");
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void SetUp() override {
        ASSERT_EQ(install_.exit_status, 0) << "cmake --install failed:\n"
                                           << install_.output << install_.error;
    }

    static fs::path program() { return root_ / "usr/games/cijfermenger"; }
    static fs::path manual_page() { return root_ / "usr" / MAN_DIR / "man6/cijfermenger.6"; }

    // The error report of the installed program for input that is no number:
    // the address and line of its located line, after checking its shape.
    struct Located {
        std::string address;  // 8 hexadecimal digits
        std::string line;
    };
    static Located error_stop_report(const RunResult& run) {
        EXPECT_EQ(run.exit_status, 106);
        const std::string dialogue = INTRO + CRLF + FIRST_PROMPT;
        EXPECT_EQ(run.output.substr(0, dialogue.size()), dialogue);
        const std::vector<std::string> lines =
            crlf_lines(run.output.substr(std::min(dialogue.size(), run.output.size())));
        const std::string header = "Runtime error 106 at $";
        // The header, the located line, the frame line of the start-up, an empty line.
        if (lines.size() != 4 || !starts_with(lines[0], header) ||
            lines[0].size() != header.size() + 8 || !is_hex(lines[0].substr(header.size())) ||
            lines[3] != "") {
            ADD_FAILURE() << "not a four-line report of error 106:\n" << run.output;
            return {};
        }
        const std::string address = lines[0].substr(header.size());
        const std::string lead = "  $" + address + "  main,  line ";
        const std::string source = "Cijfermenger.cpp";
        const std::string& located = lines[1];
        const size_t of = starts_with(located, lead) ? located.find(" of ", lead.size())
                                                     : std::string::npos;
        const std::string line =
            of == std::string::npos ? "" : located.substr(lead.size(), of - lead.size());
        if (!is_decimal(line) || !ends_with(located, source)) {
            ADD_FAILURE() << "no routine main and source " << source << " in the located line:\n"
                          << run.output;
            return {};
        }
        EXPECT_TRUE(starts_with(lines[2], "  $") && lines[2].size() >= 11 &&
                    is_hex(lines[2].substr(3, 8)))
            << lines[2];
        return {address, line};
    }

    static inline fs::path root_;
    static inline RunResult install_;
};

TEST_F(InstalledTree, PutsProgramAndManualPageInPlace) {
    EXPECT_TRUE(fs::is_regular_file(program())) << program();
    EXPECT_EQ(access(program().c_str(), X_OK), 0) << program() << " is not executable";
    ASSERT_TRUE(fs::is_regular_file(manual_page())) << manual_page();
    EXPECT_EQ(file_bytes(manual_page()), file_bytes(fs::path(SOURCE_DIR) / "docs/cijfermenger.6"));
}

TEST_F(InstalledTree, InstalledProgramRunsTheDialogue) {
    const RunResult run = testsupport::run(program(), "6\n-1\n\n");
    EXPECT_EQ(run.exit_status, 0);
    // 6 is 110 in binary: its digits reversed, 011, make 3, right-aligned in 25.
    const std::string answer = std::string(10, ' ') + "Het mengresultaat is " + std::string(24, ' ') + "3";
    EXPECT_EQ(run.output, INTRO + CRLF + FIRST_PROMPT + answer + CRLF + NEXT_PROMPT +
                              CLOSING_QUESTION + CRLF + EXIT_PROMPT);
    EXPECT_EQ(run.error, "");
}

TEST_F(InstalledTree, InstalledProgramLocatesItsErrorStop) {
    // The located line names main and its source file only if installing
    // left the debug information in the program.
    const Located located = error_stop_report(testsupport::run(program(), "abc\n"));
    EXPECT_FALSE(located.address.empty());
}

TEST_F(InstalledTree, Addr2lineFindsTheReportedAddressInTheInstalledProgram) {
    if (std::string(ADDR2LINE_PATH).empty()) GTEST_SKIP() << "no addr2line in this toolchain";
    const Located located = error_stop_report(testsupport::run(program(), "abc\n"));
    ASSERT_FALSE(located.address.empty());
    // The address is a return address: one less lies in the call, as the
    // manual page tells the user to look it up.
    std::ostringstream before;
    before << "0x" << std::hex << std::stoul(located.address, nullptr, 16) - 1;
    const RunResult lookup = testsupport::run(ADDR2LINE_PATH, "", Input::PIPE, Output::PIPE,
                                              {"-f", "-C", "-e", program().string(), before.str()});
    ASSERT_EQ(lookup.exit_status, 0) << lookup.error;
    // addr2line -f: the routine on the first line, file:line on the second.
    const size_t newline = lookup.output.find('\n');
    ASSERT_NE(newline, std::string::npos) << lookup.output;
    EXPECT_NE(lookup.output.substr(0, newline).find("main"), std::string::npos) << lookup.output;
    const std::string source = "Cijfermenger.cpp:";
    const size_t at = lookup.output.find(source, newline);
    ASSERT_NE(at, std::string::npos) << lookup.output;
    const size_t digits = at + source.size();
    const size_t after = lookup.output.find_first_not_of("0123456789", digits);
    EXPECT_EQ(lookup.output.substr(digits, after - digits), located.line) << lookup.output;
}

}  // namespace
