// Nothing is allocated on the heap while the dialogue runs: valgrind counts
// the heap allocations of a run with one number, of a run with 10,000 numbers
// and of an error stop with its report, and the three counts must be equal.
// Whatever the start-up and the end allocate, they allocate once; an
// allocation per number, per line or per report line shows as a difference.
// Each count is printed as well, the figure bench/run.sh shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "files.hpp"
#include "process.hpp"
#include "tools.hpp"

using namespace e2e;

namespace {

// "==123==   total heap usage: 1,234 allocs, ..." gives 1234.
std::optional<long long> heap_allocs(const std::string& log) {
    const std::string marker = "total heap usage: ";
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + marker.size();
    long long count = 0;
    bool any = false;
    for (; i < log.size() && ((log[i] >= '0' && log[i] <= '9') || log[i] == ','); ++i) {
        if (log[i] != ',') {
            count = count * 10 + (log[i] - '0');
            any = true;
        }
    }
    if (!any || log.compare(i, 7, " allocs") != 0) return std::nullopt;
    return count;
}

// Numbers from 0 to 2^31-1, the same on every machine: mt19937's sequence is
// fixed by the standard, and the top 31 bits of each draw are taken as they
// are.
std::vector<std::int64_t> random_numbers(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::int64_t> numbers(count);
    for (auto& n : numbers) n = static_cast<std::int64_t>(generator() >> 1);
    return numbers;
}

struct HeapRun {
    const char* name;
    std::vector<std::int64_t> numbers;  // answered before -1 and Return
    bool error_stop;                    // instead, a word at the first prompt
};

// The program is built as this test is; valgrind cannot run it under
// AddressSanitizer (GCC says so with a macro, clang with a feature).
#if defined(__SANITIZE_ADDRESS__)
#define PROGRAM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROGRAM_SANITIZED 1
#endif
#endif

TEST(HeapAllocations, TheSameInEveryRun) {
#ifdef PROGRAM_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
    const std::string valgrind = testsupport::find_on_path("valgrind");
    if (valgrind.empty()) {
        std::printf("SKIPPED: valgrind is not installed (apt-get install valgrind)\n");
        GTEST_SKIP() << "valgrind is not installed (apt-get install valgrind)";
    }
    std::vector<std::int64_t> many = random_numbers(10000, 4711);
    // The refusal and the extremes are among them too.
    many[0] = 300;
    many[1] = 0;
    many[2] = 2147483647;
    const HeapRun runs[] = {
        {"one number", {13}, false},
        {"10,000 numbers", many, false},
        {"error stop", {}, true},
    };

    const std::string dir = testsupport::scratch_dir();
    std::vector<long long> counts;
    for (const HeapRun& run : runs) {
        SCOPED_TRACE(run.name);
        std::string input;
        std::vector<std::int64_t> replies;
        for (const std::int64_t n : run.numbers) {
            input += std::to_string(n) + "\n";
            replies.push_back(reply_to(n));
        }
        input = run.error_stop ? "abc\n" : input + "-1\n\n";
        const std::string log_path = dir + "/valgrind" + std::to_string(counts.size());
        testsupport::RunOptions options;
        options.args = {"--tool=memcheck", "--log-file=" + log_path, testsupport::program_path()};
        options.timeout_seconds = 300;
        const auto r = testsupport::run(valgrind, input, options);
        std::string log;
        ASSERT_TRUE(testsupport::read_file(log_path, log)) << r.error;
        if (run.error_stop) {
            ASSERT_EQ(r.exit_status, 106) << log;
            const std::string dialogue = dialogue_until_prompt({});
            ASSERT_EQ(r.output.substr(0, dialogue.size()), dialogue);
            report::MainReport parsed;
            ASSERT_EQ(report::parse_main_report(r.output.substr(dialogue.size()), parsed), "");
            EXPECT_EQ(parsed.code, 106u);
        } else {
            ASSERT_EQ(r.exit_status, 0) << log;
            ASSERT_EQ(r.output, whole_dialogue(replies)) << "the output is not the expected dialogue";
        }
        const std::optional<long long> allocs = heap_allocs(log);
        ASSERT_TRUE(allocs) << "valgrind's log has no \"total heap usage\" line:\n" << log;
        std::printf("%-15s %lld heap allocations (exit status %d, %zu answer lines)\n", run.name, *allocs,
                    r.exit_status, run.numbers.size());
        counts.push_back(*allocs);
    }
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], counts[0]) << runs[i].name << " against " << runs[0].name
                                        << ": something is allocated while the dialogue runs";
    testsupport::remove_scratch_dir(dir);
}

}  // namespace
