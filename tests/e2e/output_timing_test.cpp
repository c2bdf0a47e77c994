// When output reaches a pipe or file: in blocks of 256 bytes while the program
// runs, the rest at its end, and the error report after all dialogue text.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "process.hpp"
#include "runner.hpp"

using namespace e2e;
using testsupport::Input;
using testsupport::Output;

namespace {

// What has reached a pipe when `waiting` bytes were written to a channel that
// is no device: every block of 256 that was full when another byte had to go
// in. A buffer that is exactly full stays.
size_t written_out(size_t waiting) { return waiting == 0 ? 0 : (waiting - 1) / 256 * 256; }

// Input one byte at a time; each time the program has taken the byte and waits
// for the next, the pipe holds whole blocks only, exactly as many as the text
// written so far has filled. 10 answers and 9 refusals make the text before
// the exit prompt's wait 1792 bytes, 7 blocks exactly: the 7th must stay.
TEST(OutputTiming, OnlyWholeBlocksBeforeTheEnd) {
    if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/<pid>/syscall to see a waiting read";
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "Wine reads the pipe through a descriptor of its own, not the program's descriptor 0";
    std::vector<std::string> lines;
    std::vector<std::int64_t> replies;
    for (int i = 0; i < 19; ++i) {
        lines.push_back(i % 2 ? "300\n" : "6\n");
        replies.push_back(i % 2 ? REFUSED : 3);
    }
    ASSERT_EQ((dialogue_until_prompt(replies) + CLOSING_AND_EXIT_PROMPT).size(), 1792u);

    testsupport::PipeSession session(testsupport::program_path());
    std::string received;
    // Sends the bytes, waits until the program has taken them and waits for
    // more, and checks what has reached the pipe by then. False when the
    // program does not come to wait.
    auto check_at_wait = [&](const std::string& bytes, const std::string& written_so_far, const std::string& where) {
        SCOPED_TRACE(where);
        if (!session.send(bytes)) return false;
        if (!session.wait_until_reading()) {
            ADD_FAILURE() << "the program does not come to wait for input";
            return false;
        }
        received += session.take_output();
        EXPECT_EQ(received.size(), written_out(written_so_far.size()));
        EXPECT_EQ(received, written_so_far.substr(0, received.size()));
        return true;
    };

    ASSERT_TRUE(check_at_wait("", dialogue_until_prompt({}), "at the first prompt"));
    std::vector<std::int64_t> answered;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t k = 0; k < lines[i].size(); ++k) {
            if (k + 1 == lines[i].size()) answered.push_back(replies[i]);
            ASSERT_TRUE(check_at_wait(lines[i].substr(k, 1), dialogue_until_prompt(answered),
                                      "after byte " + std::to_string(k) + " of line " + std::to_string(i + 1)));
        }
    }
    ASSERT_TRUE(check_at_wait("-", dialogue_until_prompt(answered), "after the minus sign"));
    ASSERT_TRUE(check_at_wait("1", dialogue_until_prompt(answered), "after -1"));
    ASSERT_TRUE(check_at_wait("\n", whole_dialogue(answered), "at the exit prompt"));
    EXPECT_EQ(received.size(), 1536u);

    ASSERT_TRUE(session.send("\n"));
    std::string rest;
    EXPECT_EQ(session.wait_for_end(rest), 0);
    EXPECT_EQ(received + rest, whole_dialogue(answered));
}

// A CR that is the last byte a read delivered may be the first half of CR LF:
// the program reads on before it answers. Here the answer is the one that
// fills the first block, so its coming shows at once on the pipe.
TEST(OutputTiming, CrAtTheEndOfADeliveryWaitsForWhatFollows) {
    if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/<pid>/syscall to see a waiting read";
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "Wine reads the pipe through a descriptor of its own, not the program's descriptor 0";
    ASSERT_LT(dialogue_until_prompt({3}).size(), 256u);
    ASSERT_GT(dialogue_until_prompt({3, 3}).size(), 256u);
    testsupport::PipeSession session(testsupport::program_path());
    ASSERT_TRUE(session.send("6\n"));
    ASSERT_TRUE(session.wait_until_reading());
    ASSERT_TRUE(session.send("6\r"));
    ASSERT_TRUE(session.wait_until_reading());
    EXPECT_EQ(session.take_output(), "") << "answered before the line end was complete";
    ASSERT_TRUE(session.send("\n"));
    ASSERT_TRUE(session.wait_until_reading());
    EXPECT_EQ(session.take_output(), dialogue_until_prompt({3, 3}).substr(0, 256));
    // The LF went with the CR: the next line is read as the next number.
    ASSERT_TRUE(session.send("11\r"));
    session.close_input();
    std::string rest;
    EXPECT_EQ(session.wait_for_end(rest), 0);
    EXPECT_EQ(rest, whole_dialogue({3, 3, 13}).substr(256));
}

// The end of input ends the dialogue: only then does the rest come out.
TEST(OutputTiming, RestComesAtTheEndOfInput) {
    if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/<pid>/syscall to see a waiting read";
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "Wine reads the pipe through a descriptor of its own, not the program's descriptor 0";
    testsupport::PipeSession session(testsupport::program_path());
    ASSERT_TRUE(session.send("6\n6\n6\n"));
    ASSERT_TRUE(session.wait_until_reading());
    const std::string before_end = session.take_output();
    EXPECT_EQ(before_end, dialogue_until_prompt({3, 3, 3}).substr(0, 256));
    session.close_input();
    std::string rest;
    EXPECT_EQ(session.wait_for_end(rest), 0);
    EXPECT_EQ(before_end + rest, whole_dialogue({3, 3, 3}));
}

// The report waits in a buffer of its own; dialogue text that was still
// waiting comes out before it, so the report stands behind all of it.
TEST(OutputTiming, ReportAfterAllDialogueText) {
    const std::string dialogue = dialogue_until_prompt({3, REFUSED, 13, 1, 1});
    ASSERT_GT(dialogue.size() % 256, 0u);  // part of it still waits when the error comes
    for (Output out : {Output::FILE, Output::PIPE}) {
        SCOPED_TRACE(out == Output::FILE ? "to a file" : "to a pipe");
        const auto r = testsupport::run(testsupport::program_path(), "6\n300\n11\n1\n2\nabc\n-1\n\n", {.out = out});
        EXPECT_EQ(r.exit_status, 106);
        ASSERT_GE(r.output.size(), dialogue.size());
        EXPECT_EQ(r.output.substr(0, dialogue.size()), dialogue);
        report::MainReport parsed;
        EXPECT_EQ(report::parse_main_report(r.output.substr(dialogue.size()), parsed), "");
        EXPECT_EQ(parsed.code, 106u);
    }
}

}  // namespace
