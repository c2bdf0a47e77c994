// The dialogue on a pseudo-terminal with echo, as a user sees it. The
// terminal shows the program's CR LF as CR CR LF (it adds a CR to every LF),
// and echoes a typed Return as CR LF.
#include <gtest/gtest.h>

#include <string>

#include "dialogue.hpp"
#include "process.hpp"
#include "runner.hpp"

using namespace e2e;

namespace {

const std::string SCREEN_LINE_END = "\r\r\n";

// A shell that runs script with the program's command line (the emulator's
// runner in front, where the programs under test need one) as "$0" "$@".
std::vector<std::string> shell_args(const std::string& script) {
    std::vector<std::string> args{"-c", script};
    for (const std::string& word : testsupport::command_line(testsupport::program_path(), {}))
        args.push_back(word);
    return args;
}

// The screen up to and including the text; fails the test when it does not
// come. Because nothing is typed before a prompt is seen, a prompt that is not
// shown before the program waits for input never comes.
std::string screen_until(testsupport::Terminal& terminal, const std::string& text) {
    bool found = false;
    std::string screen = terminal.read_until(text, found, 30);
    EXPECT_TRUE(found) << "not on the screen: \"" << text << "\"; got: \"" << screen << "\"";
    return screen;
}

TEST(Terminal, WorkedDialogue) {
    testsupport::Terminal terminal(testsupport::program_path());
    EXPECT_EQ(screen_until(terminal, FIRST_PROMPT), INTRO + SCREEN_LINE_END + FIRST_PROMPT);
    // The prompt is out, and the program has come to wait for the number.
    EXPECT_TRUE(terminal.wait_until_reading());
    ASSERT_TRUE(terminal.type("6\r"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), "6\r\n" + answer_line(3, SCREEN_LINE_END) + NEXT_PROMPT);
    EXPECT_TRUE(terminal.wait_until_reading());
    ASSERT_TRUE(terminal.type("300\r"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), "300\r\n" + REFUSAL + SCREEN_LINE_END + NEXT_PROMPT);
    ASSERT_TRUE(terminal.type("11\r"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), "11\r\n" + answer_line(13, SCREEN_LINE_END) + NEXT_PROMPT);
    ASSERT_TRUE(terminal.type("-1\r"));
    EXPECT_EQ(screen_until(terminal, EXIT_PROMPT), "-1\r\n" + CLOSING + SCREEN_LINE_END + EXIT_PROMPT);
    // It waits for Return at the exit prompt; then it ends at once.
    EXPECT_TRUE(terminal.wait_until_reading());
    ASSERT_TRUE(terminal.type("\r"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), 0);
    EXPECT_EQ(rest, "\r\n");
}

// A terminal handed over non-blocking, as another program may leave it: at
// each prompt nothing has been typed yet, and the program waits for the line
// instead of failing, asleep until the terminal is ready (no busy loop); its
// output, on the same terminal, arrives whole.
TEST(Terminal, HandedOverNonBlocking) {
    testsupport::Terminal terminal(testsupport::program_path(), {}, true);
    EXPECT_EQ(screen_until(terminal, FIRST_PROMPT), INTRO + SCREEN_LINE_END + FIRST_PROMPT);
    EXPECT_TRUE(terminal.wait_until_polling()) << "the wait for input must sleep";
    ASSERT_TRUE(terminal.type("6\r"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), "6\r\n" + answer_line(3, SCREEN_LINE_END) + NEXT_PROMPT);
    EXPECT_TRUE(terminal.wait_until_polling()) << "the wait for input must sleep";
    ASSERT_TRUE(terminal.type("-1\r"));
    EXPECT_EQ(screen_until(terminal, EXIT_PROMPT), "-1\r\n" + CLOSING + SCREEN_LINE_END + EXIT_PROMPT);
    ASSERT_TRUE(terminal.type("\r"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), 0);
    EXPECT_EQ(rest, "\r\n");
}

// Ctrl-D at a prompt is the end of input: the closing question comes, and the
// exit prompt still waits for a line (Return, or another Ctrl-D).
TEST(Terminal, CtrlDAtAPrompt) {
    struct Case {
        const char* what;
        bool answer_first;
        std::string at_exit_prompt;
        std::string echo;
    };
    for (const Case& c : {Case{"at the first prompt, then a line", false, "weg\r", "weg\r\n"},
                          Case{"at the next prompt, then Ctrl-D", true, "\x04", ""}}) {
        SCOPED_TRACE(c.what);
        testsupport::Terminal terminal(testsupport::program_path());
        screen_until(terminal, FIRST_PROMPT);
        if (c.answer_first) {
            ASSERT_TRUE(terminal.type("12\r"));
            screen_until(terminal, NEXT_PROMPT);
        }
        ASSERT_TRUE(terminal.type("\x04"));
        EXPECT_EQ(screen_until(terminal, EXIT_PROMPT), CLOSING + SCREEN_LINE_END + EXIT_PROMPT);
        EXPECT_TRUE(terminal.wait_until_reading()) << "the exit prompt must wait";
        ASSERT_TRUE(terminal.type(c.at_exit_prompt));
        std::string rest;
        EXPECT_EQ(terminal.wait_for_end(rest), 0);
        EXPECT_EQ(rest, c.echo);
    }
}

// A Ctrl-Z byte typed at a prompt ends the input for good: the closing
// question comes, and the exit prompt does not wait for another line.
TEST(Terminal, CtrlZByteAtAPrompt) {
    testsupport::Terminal terminal(testsupport::program_path());
    screen_until(terminal, FIRST_PROMPT);
    ASSERT_TRUE(terminal.type("6\r"));
    screen_until(terminal, NEXT_PROMPT);
    ASSERT_TRUE(terminal.type("\x1a\r"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), 0);
    EXPECT_EQ(rest, "\x1a\r\n" + CLOSING + SCREEN_LINE_END + EXIT_PROMPT);
}

// Ctrl-D behind typed digits hands them over without a line end; a second
// Ctrl-D is an end of input, which ends the number and its line: the answer
// comes at once, and the next line typed is read as the next number.
TEST(Terminal, CtrlDBehindANumber) {
    testsupport::Terminal terminal(testsupport::program_path());
    screen_until(terminal, FIRST_PROMPT);
    ASSERT_TRUE(terminal.type("6\x04"));
    EXPECT_EQ(screen_until(terminal, "6"), "6");
    EXPECT_TRUE(terminal.wait_until_reading()) << "the digits alone do not end the number";
    ASSERT_TRUE(terminal.type("\x04"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), answer_line(3, SCREEN_LINE_END) + NEXT_PROMPT);
    EXPECT_TRUE(terminal.wait_until_reading());
    ASSERT_TRUE(terminal.type("11\r"));
    EXPECT_EQ(screen_until(terminal, NEXT_PROMPT), "11\r\n" + answer_line(13, SCREEN_LINE_END) + NEXT_PROMPT);
    // The same behind a negative number: it ends the dialogue at once, and
    // the exit prompt still waits for its line.
    ASSERT_TRUE(terminal.type("-1\x04"));
    EXPECT_TRUE(terminal.wait_until_reading());
    ASSERT_TRUE(terminal.type("\x04"));
    EXPECT_EQ(screen_until(terminal, EXIT_PROMPT), "-1" + CLOSING + SCREEN_LINE_END + EXIT_PROMPT);
    EXPECT_TRUE(terminal.wait_until_reading()) << "the exit prompt must wait";
    ASSERT_TRUE(terminal.type("\r"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), 0);
    EXPECT_EQ(rest, "\r\n");
}

// The error report reaches the screen right behind the echoed line.
TEST(Terminal, ErrorReportOnTheScreen) {
    testsupport::Terminal terminal(testsupport::program_path());
    screen_until(terminal, FIRST_PROMPT);
    ASSERT_TRUE(terminal.type("abc\r"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), 106);
    const std::string echo = "abc\r\n";
    ASSERT_EQ(rest.substr(0, echo.size()), echo);
    report::MainReport parsed;
    EXPECT_EQ(report::parse_main_report(rest.substr(echo.size()), parsed, report::Sources::AS_NAMED, SCREEN_LINE_END),
              "");
    EXPECT_EQ(parsed.code, 106u);
}

// An error stop discards what was typed and not read: the rest of the line
// that stopped the program is no command for the shell that reads the
// terminal next, which gets the next line typed instead.
TEST(Terminal, ErrorStopLeavesNothingOfTheLineToTheShell) {
    for (const std::string& line : {"abc" + std::string(300, ' ') + "echo INJECTED", std::string(3000, '9')}) {
        SCOPED_TRACE(line.substr(0, 4));
        testsupport::Terminal shell("/bin/sh", shell_args("\"$0\" \"$@\"; echo \"READY $?\"; read line; echo \"[$line]\""));
        screen_until(shell, FIRST_PROMPT);
        ASSERT_TRUE(shell.type(line + "\r"));
        screen_until(shell, "READY 106\r\n");
        ASSERT_TRUE(shell.type("weg\r"));
        EXPECT_EQ(screen_until(shell, "]"), "weg\r\n[weg]");
        std::string rest;
        EXPECT_EQ(shell.wait_for_end(rest), 0);
    }
}

// Only an error stop discards typed input: lines typed ahead of a normal end
// stay for the shell that reads the terminal next.
TEST(Terminal, NormalEndLeavesLinesTypedAheadToTheShell) {
    testsupport::Terminal shell("/bin/sh", shell_args("\"$0\" \"$@\"; echo \"READY $?\"; read line; echo \"[$line]\""));
    screen_until(shell, FIRST_PROMPT);
    // The number that ends the dialogue, the Return at the exit prompt and
    // the shell's line, all typed before the program reads any of them.
    ASSERT_TRUE(shell.type("-1\r\rweg\r"));
    screen_until(shell, "READY 0\r\n");
    EXPECT_EQ(screen_until(shell, "]"), "[weg]");
    std::string rest;
    EXPECT_EQ(shell.wait_for_end(rest), 0);
}

// A program that is not in the terminal's foreground leaves the terminal's
// input to the foreground: its error stop (here a failed write) discards
// nothing of what the shell has still to read, and the program is not stopped
// for touching the terminal. So does a program in a session of its own, for
// which the terminal is not its controlling one.
TEST(Terminal, ErrorStopOutsideTheForegroundLeavesTheInputAlone) {
    for (const char* start : {"set -m; \"$0\" \"$@\" >/dev/full & wait $!", "setsid -w \"$0\" \"$@\" >/dev/full"}) {
        SCOPED_TRACE(start);
        testsupport::Terminal shell(
            "/bin/sh",
            shell_args(std::string("read first; ") + start + "; echo \"READY $?\"; read line; echo \"[$first][$line]\""));
        ASSERT_TRUE(shell.type("een\rtwee\r"));
        screen_until(shell, "READY 101\r\n");
        EXPECT_EQ(screen_until(shell, "]\r\n"), "[een][twee]\r\n");
        std::string rest;
        EXPECT_EQ(shell.wait_for_end(rest), 0);
    }
}

// Nothing changes for a pipe or a file: what the program did not read stays
// for the next reader. The first line fills the program's one read.
TEST(Terminal, ErrorStopLeavesPipesAndFilesAlone) {
    const std::string first_line = "abc" + std::string(252, ' ') + "\n";
    ASSERT_EQ(first_line.size(), 256u);
    for (testsupport::Input in : {testsupport::Input::PIPE, testsupport::Input::FILE}) {
        SCOPED_TRACE(in == testsupport::Input::PIPE ? "pipe" : "file");
        testsupport::RunOptions options;
        options.in = in;
        options.args = shell_args("\"$0\" \"$@\"; echo \"READY $?\"; read line; echo \"[$line]\"");
        const auto r = testsupport::run("/bin/sh", first_line + "volgende\n", options);
        EXPECT_EQ(r.exit_status, 0);
        const std::string tail = "READY 106\n[volgende]\n";
        ASSERT_GE(r.output.size(), tail.size());
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    }
}

}  // namespace
