// Nothing is allocated on the heap while the dialogue runs: valgrind counts
// the heap allocations of a run with one number, of a run with 10,000 numbers
// and of an error stop with its report, and the three counts must be equal.
// Whatever the start-up and the end allocate, they allocate once; an
// allocation per number, per line or per report line shows as a difference.
//
//   heap_check PROGRAM
//
// Exit status 0 when the counts agree, 1 when they do not or a run went
// wrong, 77 (skipped) when valgrind is not installed.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "program_texts.hpp"
#include "report_shape.hpp"
#include "support.hpp"
#include "tools.hpp"

namespace {

constexpr int SKIPPED = 77;

struct Case {
    std::string name;
    std::vector<std::int32_t> numbers;  // answered before -1 and Return
    bool error_stop;                    // instead, a word at the first prompt
};

// What is wrong with the run's output and status, or "".
std::string fault_of(const Case& c, const std::string& output, const bench::ChildRun& run) {
    const int expected_status = c.error_stop ? 106 : 0;
    if (run.exit_status != expected_status)
        return "exit status " + std::to_string(run.exit_status) + " (signal " + std::to_string(run.signal) +
               "), expected " + std::to_string(expected_status);
    if (!c.error_stop)
        return output == bench::dialogue_output(c.numbers) ? "" : "the output is not the expected dialogue";
    const std::string dialogue = texts::dialogue_until_prompt({});
    if (output.compare(0, dialogue.size(), dialogue) != 0) return "the dialogue does not come first";
    report::MainReport stop;
    const std::string problem = report::parse_main_report(output.substr(dialogue.size()), stop);
    if (!problem.empty()) return problem;
    return stop.code == 106 ? "" : "the report names error " + std::to_string(stop.code);
}

// "==123==   total heap usage: 1,234 allocs, ..." gives 1234.
std::optional<long long> heap_allocs(const std::string& log) {
    const std::string marker = "total heap usage: ";
    std::size_t at = log.find(marker);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: heap_check PROGRAM\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string valgrind = testsupport::find_on_path("valgrind");
    if (valgrind.empty()) {
        std::printf("SKIPPED: valgrind is not installed (apt-get install valgrind); "
                    "the heap allocation check did not run\n");
        return SKIPPED;
    }

    std::vector<std::int32_t> many = bench::random_numbers(10000, 4711);
    // The refusal and the extremes are among them too.
    many[0] = 300;
    many[1] = 0;
    many[2] = 2147483647;
    const std::vector<Case> cases = {
        {"one number", {13}, false},
        {"10,000 numbers", many, false},
        {"error stop", {}, true},
    };

    std::string dir;
    int result = 0;
    try {
        dir = bench::make_scratch_dir("heap-check");
        std::vector<long long> counts;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string base = dir + "/case" + std::to_string(i);
            bench::write_file(base + ".in", c.error_stop ? "abc\n" : bench::dialogue_input(c.numbers));
            bench::ChildRun run = bench::run_child(
                {valgrind, "--tool=memcheck", "--log-file=" + base + ".valgrind", program},
                base + ".in", base + ".out", base + ".err");
            const std::string output = bench::read_file(base + ".out");
            const std::string log = bench::read_file(base + ".valgrind");
            std::optional<long long> allocs = heap_allocs(log);

            std::string fault = fault_of(c, output, run);
            if (fault.empty() && !allocs) fault = "valgrind's log has no \"total heap usage\" line";
            if (!fault.empty()) {
                std::printf("FAIL: %s: %s\n--- valgrind log ---\n%s--- standard error ---\n%s\n", c.name.c_str(),
                            fault.c_str(), log.c_str(), bench::read_file(base + ".err").c_str());
                result = 1;
                continue;
            }
            std::printf("%-15s %lld heap allocations (exit status %d, %zu answer lines)\n", c.name.c_str(), *allocs,
                        run.exit_status, c.numbers.size());
            counts.push_back(*allocs);
        }
        if (result == 0) {
            for (std::size_t i = 1; i < counts.size(); ++i) {
                if (counts[i] != counts[0]) {
                    std::printf("FAIL: %s makes %lld heap allocations, %s makes %lld: something is "
                                "allocated while the dialogue runs\n",
                                cases[i].name.c_str(), counts[i], cases[0].name.c_str(), counts[0]);
                    result = 1;
                }
            }
        }
        if (result == 0) std::printf("the heap allocation count does not depend on the run\n");
    } catch (const std::exception& e) {
        std::printf("FAIL: %s\n", e.what());
        result = 1;
    }
    if (!dir.empty()) testsupport::remove_scratch_dir(dir);
    return result;
}
