// Runs of the fault program and what the tests take from them: the line a
// marker comment stands on, the located lines expected, the program's outcome
// on a pipe, a file or a terminal, and its report taken apart.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "process.hpp"
#include "report_shape.hpp"
#include "runner.hpp"

namespace faults {

using testsupport::Input;
using testsupport::Output;

using report::located;
using report::Report;

// The fault program of this build, or the one CIJFERMENGER_FAULT_PROGRAM names.
inline const std::string PROGRAM = testsupport::program_from("CIJFERMENGER_FAULT_PROGRAM", FAULT_PROGRAM_PATH);
inline const std::string SOURCE = "tests/faults/fault_program.cpp";

// The number of the one line of a project source file that ends with the text.
inline int line_of(const std::string& source, const std::string& text) {
    std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/" + source);
    EXPECT_TRUE(file.is_open()) << source;
    int number = 0, found = 0, matches = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0) {
            found = number;
            ++matches;
        }
    }
    EXPECT_EQ(matches, 1) << "lines ending with \"" << text << "\" in " << source;
    return found;
}

// The located line of the statement that carries the marker.
inline std::string at(const std::string& routine, const std::string& marker) {
    return located(routine, SOURCE, line_of(SOURCE, marker));
}

inline std::string main_line() { return at("main", "// runs the case"); }

inline std::string start_line() {
    return located(report::STARTUP.name, report::STARTUP.source, line_of(report::STARTUP.source, "program::main();"));
}

enum class Channel { PIPE, FILE, TERMINAL };

inline std::string name_of(Channel channel) {
    switch (channel) {
        case Channel::PIPE: return "pipe";
        case Channel::FILE: return "file";
        case Channel::TERMINAL: return "terminal";
    }
    return "?";
}

inline void PrintTo(Channel channel, std::ostream* os) { *os << name_of(channel); }

// A run on a terminal cannot apply to a Windows program: under Wine it gets
// no pseudo-terminal for its console.
inline bool terminal_under_wine(Channel channel) {
    return channel == Channel::TERMINAL && testsupport::runs_windows_program();
}
inline constexpr const char* NO_TERMINAL_UNDER_WINE = "a Windows program under Wine has no terminal for its console";

struct Outcome {
    int status = -1;  // -1 when a signal ended the program
    int signal = 0;   // known only off the terminal
    std::string output;
    std::string error;  // on the terminal it is part of output
};

inline Outcome run_program(const std::vector<std::string>& args, Channel channel) {
    Outcome outcome;
    if (channel == Channel::TERMINAL) {
        testsupport::Terminal terminal(PROGRAM, args);
        outcome.status = terminal.wait_for_end(outcome.output);
        // The terminal shows every LF as CR LF: take its own CR back out.
        std::string& text = outcome.output;
        for (std::size_t pos = 0; (pos = text.find("\r\r\n", pos)) != std::string::npos; ++pos)
            text.erase(pos, 1);
        return outcome;
    }
    const auto result = testsupport::run(
        PROGRAM, "", {.out = channel == Channel::PIPE ? Output::PIPE : Output::FILE, .args = args});
    outcome.status = result.exit_status;
    outcome.signal = result.signal;
    outcome.output = result.output;
    outcome.error = result.error;
    return outcome;
}

// The last report in the output, taken apart into report.
inline testing::AssertionResult parse_report(const std::string& output, Report& report) {
    const std::string problem = report::parse(output, report);
    if (!problem.empty()) return testing::AssertionFailure() << problem;
    return testing::AssertionSuccess();
}

// Whether the program stopped with the code as its status, wrote nothing on
// standard error, and ended its output with one report, of that code; the
// report taken apart into report.
inline testing::AssertionResult stopped_with(const Outcome& outcome, int code, Report& report) {
    const std::string shown = "\n--- output ---\n" + outcome.output;
    if (outcome.status != code)
        return testing::AssertionFailure() << "exit status " << outcome.status << " (signal " << outcome.signal
                                           << "), not " << code << shown << "\n--- standard error ---\n"
                                           << outcome.error;
    if (!outcome.error.empty()) return testing::AssertionFailure() << "standard error: " << outcome.error;
    if (const testing::AssertionResult parsed = parse_report(outcome.output, report); !parsed) return parsed;
    if (report.headers.size() != 1) return testing::AssertionFailure() << report.headers.size() << " reports" << shown;
    if (report.code != static_cast<unsigned>(code))
        return testing::AssertionFailure() << "the report names error " << report.code << ", not " << code;
    return testing::AssertionSuccess();
}

}  // namespace faults
