// The fault filter of the Windows program, seen from outside where Windows
// has its own rules: the exception codes of its fault table, raised as the
// system raises a fault's, and a fault that recurs when it is resumed; the
// fault the filter declines (the test's Wine prefix has no just-in-time
// debugger, as a Windows machine may have none); and the instructions that
// Windows counts as privileged. The Windows build
// runs these against its fault program under Wine (tests/windows).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "code_bytes.hpp"
#include "emulation.hpp"
#include "fault_runs.hpp"

namespace {

using namespace faults;

// The frame lines of a fault in a routine that main called.
std::vector<std::string> callers_of_main_case(const std::string& routine, const std::string& marker) {
    return {at(routine, marker), main_line(), start_line()};
}

struct CodeCase {
    std::uint32_t exception_code;
    int code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << std::hex << c.exception_code; }

class ExceptionCode : public testing::TestWithParam<CodeCase> {};

// The error address lies in the system's RaiseException, outside the program:
// its line is the plain one. The frames start at the call of RaiseException.
TEST_P(ExceptionCode, GivesItsRunTimeError) {
    const CodeCase& c = GetParam();
    char argument[16];
    std::snprintf(argument, sizeof argument, "%08X", static_cast<unsigned>(c.exception_code));
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"raise_exception", argument}, Channel::PIPE), c.code, report));
    EXPECT_EQ(report.error_line, "");
    EXPECT_EQ(report.frames, callers_of_main_case("raise_exception", "// raises here"));
}

// Every code of the fault table, and both rules for the others. Each is raised
// continuable: resumed, the program would go on behind RaiseException and end
// with status 0. (MinGW's own filter around main resumed integer overflow,
// array bounds exceeded, floating-point stack check, misaligned data and
// invalid handle so.)
INSTANTIATE_TEST_SUITE_P(Codes, ExceptionCode,
                         testing::Values(CodeCase{0xC0000005, 216}, CodeCase{0xC000001D, 216},
                                         CodeCase{0xC000008C, 201}, CodeCase{0xC000008D, 206},
                                         CodeCase{0xC000008E, 200}, CodeCase{0xC000008F, 207},
                                         CodeCase{0xC0000090, 207}, CodeCase{0xC0000091, 205},
                                         CodeCase{0xC0000092, 207}, CodeCase{0xC0000093, 206},
                                         CodeCase{0xC0000094, 200}, CodeCase{0xC0000095, 215},
                                         CodeCase{0xC0000096, 218}, CodeCase{0xC00000FD, 202},
                                         // Invalid handle: both top bits set, another error.
                                         CodeCase{0xC0000008, 217},
                                         // Misaligned datum: a warning, anything else.
                                         CodeCase{0x80000002, 255},
                                         // Both top bits set: another error.
                                         CodeCase{0xC0001234, 217}, CodeCase{0xE0000001, 217},
                                         // Anything else.
                                         CodeCase{0x40000001, 255}, CodeCase{0x12345678, 255}),
                         [](const testing::TestParamInfo<CodeCase>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "code_%08X",
                                           static_cast<unsigned>(info.param.exception_code));
                             return std::string(name);
                         });

// A fault that recurs at the same instruction when it is resumed: the idiv of
// INT_MIN by -1, with the code Windows x64 gives it (the fault program gives
// Wine's fault that code). It ends in its report; a handler that resumed it
// would loop until the run's time-out fails the test.
TEST(IntegerOverflow, EndsInAReportNotALoop) {
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"integer_overflow"}, Channel::PIPE), 215, report));
    EXPECT_EQ(report.error_line, at("integer_overflow", "faults here: integer overflow"));
    EXPECT_EQ(report.frames, (std::vector<std::string>{main_line(), start_line()}));
}

// The same code for an idiv behind a byte CE, the byte of an INTO, whose
// trap the system reports behind it: the error address is the idiv's own.
TEST(IntegerOverflow, OfADivisionBehindTheByteOfAnIntoIsTheDivisions) {
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"integer_overflow_behind_ce"}, Channel::PIPE), 215, report));
    EXPECT_EQ(report.error_line, at("integer_overflow_behind_ce", "faults here: idiv behind CE"));
    EXPECT_EQ(report.frames, (std::vector<std::string>{main_line(), start_line()}));
    const std::string objdump = objdump_path();
    if (objdump.empty()) GTEST_SKIP() << "no objdump beside this toolchain's addr2line";
    EXPECT_EQ(code_byte_at(objdump, std::stoul(report.address, nullptr, 16)), "f7");
}

// A raised Ctrl-C exit: on Windows it reaches the filter as any other code
// does (217 and its report).
TEST(ControlCExit, RaisedStopsTheProgram) {
    const char* runner = std::getenv("CIJFERMENGER_RUNNER");
    if (runner != nullptr && std::string(runner).ends_with("wine-run"))
        GTEST_SKIP() << "Wine ends the program with status 1 before any filter runs, and writes nothing";
    const Outcome outcome = run_program({"raise_exception", "C000013A"}, Channel::PIPE);
    Report report;
    ASSERT_TRUE(stopped_with(outcome, 217, report));
    EXPECT_EQ(report.frames, callers_of_main_case("raise_exception", "// raises here"));
}

// A continuable C++ throw of GCC's that no catch takes is resumed, as the C++
// runtime needs (RaiseException returns, and std::terminate ends the
// program): raised on its own, the program goes on behind RaiseException.
// 32-bit GCC throws by its own unwinding, never through RaiseException, and
// runs main in no scope that looks at exception codes: there the code is
// any other, 255 with its report.
TEST(GccThrow, IsResumedWhereGccThrowsThroughTheSystem) {
    const Outcome outcome = run_program({"raise_exception", "20474343"}, Channel::PIPE);
    if (testsupport::program_processor() == testsupport::Processor::I386) {
        Report report;
        EXPECT_TRUE(stopped_with(outcome, 255, report));
        return;
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
}

// Declined, the fault goes on to the system's own handling, which ends the
// process with the exception code as its status (its low 8 bits here):
// 0xC0000094, an integer division by zero. No report comes.
TEST(PendingFaults, SixteenPendingDeclineTheFault) {
    const Outcome outcome = run_program({"pending_faults", "16"}, Channel::PIPE);
    EXPECT_EQ(outcome.status, 0x94);
    EXPECT_EQ(outcome.output, "");
}

// Windows tells a privileged instruction apart from an access violation by
// the instruction's bytes; which it counts among them is its own choice
// (Wine counts hlt, cli, in and out, not rdmsr or wbinvd).
struct PrivilegedCase {
    std::string name;
    std::string routine;
    std::string marker;
};

void PrintTo(const PrivilegedCase& c, std::ostream* os) { *os << c.name; }

class PrivilegedOrNot : public testing::TestWithParam<PrivilegedCase> {};

TEST_P(PrivilegedOrNot, StopsWith218Or216) {
    const PrivilegedCase& c = GetParam();
    const Outcome outcome = run_program({c.name}, Channel::PIPE);
    ASSERT_TRUE(outcome.status == 218 || outcome.status == 216) << outcome.status << "\n" << outcome.output;
    Report report;
    ASSERT_TRUE(stopped_with(outcome, outcome.status, report));
    EXPECT_EQ(report.error_line, at(c.routine, c.marker));
    EXPECT_EQ(report.frames, (std::vector<std::string>{main_line(), start_line()}));
}

INSTANTIATE_TEST_SUITE_P(Instructions, PrivilegedOrNot,
                         testing::Values(PrivilegedCase{"rdmsr", "read_model_register", "faults here: rdmsr"},
                                         PrivilegedCase{"wbinvd", "write_back_caches", "faults here: wbinvd"}),
                         [](const testing::TestParamInfo<PrivilegedCase>& info) { return info.param.name; });

}  // namespace
