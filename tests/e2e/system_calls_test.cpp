// The channels' system calls as the OS may answer them: a write that takes
// only part of a block, and a read or a write interrupted by a signal. strace
// answers the chosen call in the OS's place (the call itself is not made), so
// each case is exact and needs no timing. The calls are counted as strace
// counts them for when=: every call of that kind since the program started,
// the loader's among them, so a first run tells which one to answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "emulation.hpp"
#include "files.hpp"
#include "process.hpp"
#include "tools.hpp"

using namespace e2e;

namespace {

// More than one block of output, so that there is a block to write.
const std::string INPUT = "6\n300\n11\n12\n13\n-1\n\n";
const std::vector<std::int64_t> REPLIES{3, REFUSED, 13, 3, 11};

testsupport::RunResult under_strace(const std::string& strace, const std::vector<std::string>& strace_args) {
    testsupport::RunOptions options;
    options.args = strace_args;
    options.args.push_back(testsupport::program_path());
    return testsupport::run(strace, INPUT, options);
}

// Which call of its kind (from 1) is the program's first on the descriptor,
// or 0 when it makes none.
int first_call_on(const std::string& strace, const std::string& call, int fd) {
    const std::string dir = testsupport::scratch_dir();
    const std::string log = dir + "/calls";
    const auto r = under_strace(strace, {"-qq", "-e", "trace=" + call, "-o", log});
    EXPECT_EQ(r.exit_status, 0) << r.error;
    std::string logged;
    EXPECT_TRUE(testsupport::read_file(log, logged)) << log;
    testsupport::remove_scratch_dir(dir);
    const std::regex made("^" + call + "\\(([0-9]+),");
    std::istringstream lines(logged);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, made)) continue;
        ++count;
        if (std::stoi(m[1]) == fd) return count;
    }
    ADD_FAILURE() << "no " << call << " on descriptor " << fd << " in:\n" << logged;
    return 0;
}

struct Answer {
    const char* name;
    std::string call;
    int fd;
    std::string answer;  // strace's inject= answer
    // What standard output holds in the end: the dialogue, less what the
    // answer said was written and was not.
    std::size_t lost_at;
    std::size_t lost;
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

class AnsweredCall : public ::testing::TestWithParam<Answer> {};

// An interrupted call is made again; the rest of a short write is written
// from behind the part the OS took, and nothing else is lost.
TEST_P(AnsweredCall, LosesNothingAndEndsNormally) {
    const Answer& c = GetParam();
    const std::string strace = testsupport::find_on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "no strace on this machine";
    if (testsupport::runs_under_qemu()) GTEST_SKIP() << testsupport::SYSTEM_CALLS_ARE_THE_EMULATORS;
    const int which = first_call_on(strace, c.call, c.fd);
    ASSERT_GT(which, 0);
    const auto r = under_strace(strace, {"-qq", "-o", "/dev/null", "-e", "trace=" + c.call, "-e",
                                         "inject=" + c.call + ":" + c.answer + ":when=" + std::to_string(which)});
    EXPECT_EQ(r.exit_status, 0) << r.error;
    std::string expected = whole_dialogue(REPLIES);
    expected.erase(c.lost_at, c.lost);
    EXPECT_EQ(r.output, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AnsweredCall,
    ::testing::Values(Answer{"read_interrupted", "read", 0, "error=EINTR", 0, 0},
                      Answer{"write_interrupted", "write", 1, "error=EINTR", 0, 0},
                      // The first block: the OS says it took 100 of its 256
                      // bytes (and, not made, took none).
                      Answer{"short_write", "write", 1, "retval=100", 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
