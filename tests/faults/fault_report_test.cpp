// The fault filter and the error report, seen from outside: the fault
// program is run over pipes, files, broken channels and a pseudo-terminal,
// and its report, exit status or ending signal is checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "code_bytes.hpp"
#include "emulation.hpp"
#include "fault_runs.hpp"
#include "float_traps.hpp"
#include "process.hpp"
#include "report_shape.hpp"
#include "tools.hpp"

namespace {

using namespace faults;
using report::DEVICE_FRAME_LINES;
using report::FRAME_LINES;

// ---------------------------------------------------------------------------
// One fault each: the code, the faulting statement's own line, and the frames
// of its callers up to the start-up routine's call of main.

constexpr const char* PRIVILEGE_DECIDED_BY_WINDOWS =
    "Windows decides which instructions count as privileged: fault_windows_tests checks them";
constexpr const char* LINUX_SIGNALS = "signals are Linux's: a Windows program has exceptions";
constexpr const char* NO_DIVIDE_TRAP =
    "an integer division by zero does not trap on AArch64 (its result is 0): IntegerDivision checks it";
constexpr const char* X86_INSTRUCTION =
    "an x86 instruction: the AArch64 program has privileged instructions of its own (mrs_sctlr, tlbi)";
constexpr const char* AARCH64_INSTRUCTION =
    "an AArch64 instruction: the x86 programs have privileged instructions of their own (hlt, cli, in, ...)";
constexpr const char* I386_INSTRUCTION =
    "an instruction of 32-bit x86 code alone: x86-64 and AArch64 have no BOUND and no INTO";
// An AArch64 processor may leave floating-point traps out (qemu does): the
// fault program's enabling then fails, and it ends with NO_FLOAT_TRAP_STATUS.
constexpr const char* NO_FLOAT_TRAP = "this AArch64 processor does not trap floating-point exceptions";
// qemu-i386 keeps the x87 unit's exception flags but never traps on them:
// the faulting operation goes on, and the program ends normally.
constexpr const char* NO_X87_TRAP_UNDER_QEMU = "qemu-user raises no x87 floating-point exception";

// qemu-user enters a signal handler with the direction flag as the faulting
// routine left it, where the kernel clears it: the handler itself then
// faults, before the runtime's stop could clear it.
constexpr const char* QEMU_KEEPS_DIRECTION_FLAG =
    "qemu-user enters the fault handler with the direction flag still set";

// Which processors' programs can make a case's fault.
enum class Processors { ALL, X86, I386, AARCH64 };

struct FaultCase {
    std::string name;
    int code;
    std::string routine;
    std::string marker;
    const char* linux_only = nullptr;  // why a Windows program cannot make this fault
    const char* not_aarch64 = nullptr;  // why the AArch64 program cannot
    bool float_trap = false;            // a floating-point trap, which AArch64 and qemu may leave out
    Processors processors = Processors::ALL;
    bool sets_direction_flag = false;  // which qemu-user hands on to the handler
};

void PrintTo(const FaultCase& fault, std::ostream* os) { *os << fault.name; }

const FaultCase FAULT_CASES[] = {
    {"divide", 200, "divide_by_zero", "faults here: integer divide", nullptr, NO_DIVIDE_TRAP},
    {"read_null", 216, "read_null", "faults here: null read"},
    {"write_read_only", 216, "write_read_only", "faults here: read-only write"},
    {"bus_error", 216, "read_past_file_end", "faults here: bus error", "a bus error is a Linux signal"},
    // Unmapped, but far above the stack pointer: no stack overflow.
    {"read_above_stack", 216, "read_above_stack", "faults here: above the stack",
     "the page above the stack is found with Linux's mincore"},
    {"ud2", 216, "illegal_instruction", "faults here: ud2"},
    {"hlt", 218, "halt", "faults here: hlt", nullptr, nullptr, false, Processors::X86},
    // The direction flag set by the faulting routine: the stop clears it.
    {"read_null_backwards", 216, "read_null_backwards", "faults here: null read backwards", nullptr, nullptr, false,
     Processors::X86, true},
    {"cli", 218, "clear_interrupts", "faults here: cli", nullptr, nullptr, false, Processors::X86},
    {"in", 218, "port_input", "faults here: port input", nullptr, nullptr, false, Processors::X86},
    {"rdmsr", 218, "read_model_register", "faults here: rdmsr", PRIVILEGE_DECIDED_BY_WINDOWS, nullptr, false,
     Processors::X86},
    {"wbinvd", 218, "write_back_caches", "faults here: wbinvd", PRIVILEGE_DECIDED_BY_WINDOWS, nullptr, false,
     Processors::X86},
    // Stops on a condition of its operands: INTO, a trap, on a sum that
    // overflowed; BOUND, a fault, on an index above its bounds.
    {"into", 215, "overflow_trap", "faults here: into", nullptr, nullptr, false, Processors::I386},
    {"bound", 201, "bound_exceeded", "faults here: bound", nullptr, nullptr, false, Processors::I386},
    // Each of these also does floating-point work in the report itself,
    // which faults again unless the stop reset the floating-point unit.
    {"float_divide", 200, "float_divide", "faults here: float divide", nullptr, nullptr, true},
    {"float_overflow", 205, "float_overflow", "faults here: float overflow", nullptr, nullptr, true},
    {"float_underflow", 206, "float_underflow", "faults here: float underflow", nullptr, nullptr, true},
    {"float_invalid", 207, "float_invalid", "faults here: float invalid", nullptr, nullptr, true},
    {"float_inexact", 207, "float_inexact", "faults here: float inexact", nullptr, nullptr, true},
    // An instruction that needs privilege on AArch64: Linux reports it as an
    // undefined instruction, and its word tells it apart.
    {"mrs_sctlr", 218, "read_system_control", "faults here: mrs sctlr_el1", nullptr, nullptr, false,
     Processors::AARCH64},
    {"tlbi", 218, "invalidate_translations", "faults here: tlbi", nullptr, nullptr, false, Processors::AARCH64},
};

// Why the program's processor has no instruction of the case; null when it has.
const char* missing_instruction(Processors processors) {
    using testsupport::Processor;
    const Processor processor = testsupport::program_processor();
    switch (processors) {
        case Processors::ALL: return nullptr;
        case Processors::X86: return processor == Processor::AARCH64 ? X86_INSTRUCTION : nullptr;
        case Processors::I386: return processor == Processor::I386 ? nullptr : I386_INSTRUCTION;
        case Processors::AARCH64: return processor == Processor::AARCH64 ? nullptr : AARCH64_INSTRUCTION;
    }
    return nullptr;
}

bool program_is_aarch64() { return testsupport::program_processor() == testsupport::Processor::AARCH64; }

// Why the program under test cannot make the case's fault; null when it can.
const char* skip_reason(const FaultCase& fault, Channel channel) {
    if (terminal_under_wine(channel)) return NO_TERMINAL_UNDER_WINE;
    if (fault.linux_only != nullptr && testsupport::runs_windows_program()) return fault.linux_only;
    if (fault.not_aarch64 != nullptr && program_is_aarch64()) return fault.not_aarch64;
    if (const char* why = missing_instruction(fault.processors)) return why;
    if (fault.sets_direction_flag && testsupport::runs_under_qemu()) return QEMU_KEEPS_DIRECTION_FLAG;
    if (fault.float_trap && testsupport::program_processor() == testsupport::Processor::I386 &&
        testsupport::runs_under_qemu())
        return NO_X87_TRAP_UNDER_QEMU;
    return nullptr;
}

// The faulting routine is called by main, which the start-up routine calls.
void expect_fault_report(const FaultCase& fault, Channel channel) {
    Report report;
    const Outcome outcome = run_program({fault.name}, channel);
    if (fault.float_trap && program_is_aarch64() && outcome.status == NO_FLOAT_TRAP_STATUS)
        GTEST_SKIP() << NO_FLOAT_TRAP;
    const testing::AssertionResult stopped = stopped_with(outcome, fault.code, report);
    EXPECT_TRUE(stopped);
    if (!stopped) return;
    EXPECT_TRUE(report.earlier_lines.empty());
    EXPECT_EQ(report.error_line, at(fault.routine, fault.marker));
    EXPECT_EQ(report.frames, (std::vector<std::string>{main_line(), start_line()}));
}

class Fault : public testing::TestWithParam<std::tuple<FaultCase, Channel>> {};

TEST_P(Fault, ReportNamesTheFaultingStatementAndItsCallers) {
    if (const char* why = skip_reason(std::get<0>(GetParam()), std::get<1>(GetParam()))) GTEST_SKIP() << why;
    expect_fault_report(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Fault,
    testing::Combine(testing::ValuesIn(FAULT_CASES),
                     testing::Values(Channel::PIPE, Channel::FILE, Channel::TERMINAL)),
    [](const testing::TestParamInfo<Fault::ParamType>& info) {
        return std::get<0>(info.param).name + "_" + name_of(std::get<1>(info.param));
    });

// Where no integer division traps, the fault table's integer division row
// is never reached: the program goes on with the quotient 0 and ends normally.
TEST(IntegerDivision, ByZeroEndsNormallyOnAArch64) {
    if (!program_is_aarch64()) GTEST_SKIP() << "the division traps here: Fault checks its report";
    const Outcome outcome = run_program({"divide"}, Channel::PIPE);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
}

// INTO is a trap, which the processor reports behind it: the report's error
// address is the INTO itself, where the byte CE stands (Fault checks its line).
TEST(IntegerOverflowTrap, ErrorAddressIsTheIntoItself) {
    if (const char* why = missing_instruction(Processors::I386)) GTEST_SKIP() << why;
    const std::string objdump = objdump_path();
    if (objdump.empty()) GTEST_SKIP() << "no objdump beside this toolchain's addr2line";
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"into"}, Channel::PIPE), 215, report));
    EXPECT_EQ(code_byte_at(objdump, std::stoul(report.address, nullptr, 16)), "ce");
}

// The start-up's SSE probe, on every x86 processor the programs run on:
// only qemu-i386's Pentium II has no SSE.
TEST(SseProbe, FindsSseWhereTheProcessorHasIt) {
    if (program_is_aarch64()) GTEST_SKIP() << "AArch64 has no SSE: nothing to probe for";
    const Outcome outcome = run_program({"sse"}, Channel::PIPE);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error, "");
    const bool without_sse = testsupport::qemu_i386_cpu() == "pentium2";
    EXPECT_EQ(outcome.output, (without_sse ? "SSE nee" : "SSE ja") + report::LINE_END);
}

// Where in its routine the fault is makes no difference to the report:
// whether the compiler gave the routine no frame, or took its frame down
// before the faulting instruction, or that instruction is the first of its
// line's code.
const FaultCase POSITION_CASES[] = {
    {"divide_without_frame", 200, "divide_without_frame", "faults here: without a frame", nullptr, NO_DIVIDE_TRAP},
    {"divide_after_epilogue", 200, "divide_after_epilogue", "faults here: after the epilogue", nullptr,
     NO_DIVIDE_TRAP},
    {"read_without_frame", 216, "read_without_frame", "faults here: null read without a frame"},
    {"read_after_epilogue", 216, "read_after_epilogue", "faults here: null read after the epilogue"},
    {"fault_at_line_start", 216, "fault_at_line_start", "faults here: at the start of its line"},
};

class FaultPosition : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultPosition, ReportNamesTheFaultingStatementAndItsCallers) {
    if (const char* why = skip_reason(GetParam(), Channel::PIPE)) GTEST_SKIP() << why;
    expect_fault_report(GetParam(), Channel::PIPE);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultPosition, testing::ValuesIn(POSITION_CASES),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Bytes that read as a prefetch but may not run as code are no prefetch: the
// fetch of the instruction itself failed, and it is an access violation.
// (The error address lies outside the program's image: it is printed in full.)
TEST(Prefetch, BytesThatMayNotRunAreAnAccessViolation) {
    const Outcome outcome = run_program({"run_prefetch_bytes"}, Channel::PIPE);
    EXPECT_EQ(outcome.status, 216);
    EXPECT_EQ(outcome.output.rfind(report::header_start(216), 0), 0u) << outcome.output;
}

// A prefetch of memory that is not there is no error: the program goes on to
// the stop behind it.
TEST(Prefetch, OfMemoryThatIsNotThereIsNoError) {
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"prefetch"}, Channel::PIPE), 106, report));
    EXPECT_EQ(report.error_line, at("prefetch_nowhere", "stops here: after the prefetches"));
    EXPECT_EQ(report.frames, (std::vector<std::string>{main_line(), start_line()}));
}

// A call through a broken pointer faults where there is no code to run: the
// error address names no routine, and the frames begin at the call. At the
// end of a page that may not run, with nothing mapped behind it, the bytes
// there must not be read past the page.
TEST(CallThroughBrokenPointer, FramesBeginAtTheCall) {
    struct Case {
        std::string name;
        std::string marker;
        bool linux_only;  // the case maps its pages with Linux's mmap
    };
    for (const Case& c : {Case{"call_nowhere", "// calls nowhere", false},
                          Case{"call_page_end", "// calls the page's end", true}}) {
        SCOPED_TRACE(c.name);
        if (c.linux_only && testsupport::runs_windows_program()) continue;
        Report report;
        ASSERT_TRUE(stopped_with(run_program({c.name}, Channel::PIPE), 216, report));
        EXPECT_EQ(report.error_line, "");
        EXPECT_EQ(report.frames, (std::vector<std::string>{at(c.name, c.marker), main_line(), start_line()}));
    }
}

// A parent that blocked the fault signals hands its mask over to the program,
// which unblocks the signals it handles: each fault still gets its report,
// the same as with nothing blocked.
TEST(FaultSignalsBlockedByTheParent, SameReportAndStatusAsUnblocked) {
    if (testsupport::runs_windows_program()) GTEST_SKIP() << LINUX_SIGNALS;
    struct Case {
        std::string name;
        int code;
    };
    for (const Case& c : {Case{"divide", 200}, Case{"read_null", 216}, Case{"bus_error", 216},
                          Case{"ud2", 216}, Case{"stack_overflow", 202}}) {
        SCOPED_TRACE(c.name);
        // No trap on AArch64: IntegerDivision checks that.
        if (c.name == "divide" && program_is_aarch64()) continue;
        testsupport::RunOptions options;
        options.args = {c.name};
        const auto unblocked = testsupport::run(PROGRAM, "", options);
        Report report;
        EXPECT_TRUE(stopped_with(Outcome{unblocked.exit_status, unblocked.signal, unblocked.output, unblocked.error},
                                 c.code, report));
        options.blocked_signals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
        const auto blocked = testsupport::run(PROGRAM, "", options);
        EXPECT_EQ(blocked.signal, 0);
        EXPECT_EQ(blocked.exit_status, c.code);
        if (c.name != "stack_overflow") {
            EXPECT_EQ(blocked.output, unblocked.output);
            continue;
        }
        // Which instruction of the recursion meets the end of the stack
        // depends on where the stack ends: the same routine, the same frames.
        Report blocked_report;
        ASSERT_EQ(report::parse(blocked.output, blocked_report), "");
        EXPECT_EQ(blocked_report.code, report.code);
        EXPECT_EQ(blocked_report.error_line.rfind("  recurse,", 0), 0u) << blocked_report.error_line;
        EXPECT_EQ(blocked_report.frames, report.frames);
    }
}

// ---------------------------------------------------------------------------
// Unbounded recursion: the report still comes, from a stack of its own, and
// its frame walk stops at the limit of the channel.

class StackOverflow : public testing::TestWithParam<Channel> {};

TEST_P(StackOverflow, ReportsCode202WithTheFrameLimitOfTheChannel) {
    const Channel channel = GetParam();
    if (terminal_under_wine(channel)) GTEST_SKIP() << NO_TERMINAL_UNDER_WINE;
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"stack_overflow"}, channel), 202, report));
    // The fault may hit the call, the prologue (its first byte: line 0) or a
    // store into the frame; it is in the recursive routine either way.
    EXPECT_TRUE(std::regex_match(report.error_line,
                                 std::regex("  recurse,  (line \\d+ )?of " + SOURCE)))
        << report.error_line;
    const std::size_t limit = channel == Channel::TERMINAL ? DEVICE_FRAME_LINES : FRAME_LINES;
    EXPECT_EQ(report.frames, std::vector<std::string>(limit, at("recurse", "// recurses here")));
}

INSTANTIATE_TEST_SUITE_P(Faults, StackOverflow,
                         testing::Values(Channel::PIPE, Channel::FILE, Channel::TERMINAL),
                         [](const auto& info) { return name_of(info.param); });

// ---------------------------------------------------------------------------
// An I/O check at the bottom of a chain of ordinary calls: one frame line for
// each caller, up to one more than the frame walk's count limit: the limit
// on a terminal, or the hard limit elsewhere.

struct ChainCase {
    int depth;
    Channel channel;
};

void PrintTo(const ChainCase& chain, std::ostream* os) {
    *os << "depth " << chain.depth << " on a " << name_of(chain.channel);
}

// The frame lines of a stop at the bottom of descend's levels under top:
// each level, the top's call, main's and the start-up routine's.
std::vector<std::string> chain_callers(int depth, const std::string& top) {
    std::vector<std::string> callers(static_cast<std::size_t>(depth), at("descend", "// descends here"));
    callers.push_back(top);
    callers.push_back(main_line());
    callers.push_back(start_line());
    return callers;
}

class Chain : public testing::TestWithParam<ChainCase> {};

TEST_P(Chain, FrameLinesFollowTheCallsUpToTheLimit) {
    const ChainCase chain = GetParam();
    if (terminal_under_wine(chain.channel)) GTEST_SKIP() << NO_TERMINAL_UNDER_WINE;
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"chain", std::to_string(chain.depth)}, chain.channel), 106, report));
    EXPECT_EQ(report.error_line, at("descend", "stops here: chain bottom"));
    std::vector<std::string> callers = chain_callers(chain.depth, at("chain", "// descends from the top"));
    const std::size_t limit = chain.channel == Channel::TERMINAL ? DEVICE_FRAME_LINES : FRAME_LINES;
    if (callers.size() > limit) callers.resize(limit);
    EXPECT_EQ(report.frames, callers);
}

// A chain of depth d has d + 3 callers: d levels, the chain's top, main and
// the start-up routine. The depths whose callers just fill the frame lines,
// and those one deeper, whose last caller is cut.
constexpr int depth_with_callers(std::size_t callers) { return static_cast<int>(callers) - 3; }

INSTANTIATE_TEST_SUITE_P(Faults, Chain,
                         testing::Values(ChainCase{0, Channel::PIPE},
                                         ChainCase{depth_with_callers(DEVICE_FRAME_LINES), Channel::TERMINAL},
                                         ChainCase{depth_with_callers(DEVICE_FRAME_LINES + 1), Channel::TERMINAL},
                                         ChainCase{depth_with_callers(FRAME_LINES), Channel::PIPE},
                                         ChainCase{depth_with_callers(FRAME_LINES + 1), Channel::FILE},
                                         ChainCase{300, Channel::PIPE},
                                         ChainCase{300, Channel::FILE},
                                         ChainCase{300, Channel::TERMINAL}),
                         [](const testing::TestParamInfo<ChainCase>& info) {
                             return "depth" + std::to_string(info.param.depth) + "_" +
                                    name_of(info.param.channel);
                         });

// Output still waiting in OUTPUT's buffer comes first, then the whole
// report, even one longer than STDOUT's buffer, which leaves in blocks.
class OutputBeforeReport : public testing::TestWithParam<Channel> {};

TEST_P(OutputBeforeReport, LongReportIsNotSplitByTheOutput) {
    const std::string line = "output before the report";
    const Outcome outcome = run_program({"chain_after_output", std::to_string(depth_with_callers(FRAME_LINES))}, GetParam());
    Report report;
    ASSERT_TRUE(stopped_with(outcome, 106, report));
    EXPECT_GT(outcome.output.size(), line.size() + 2 + 256) << "a report that fits in one buffer";
    EXPECT_EQ(report.earlier_lines, std::vector<std::string>{line});
    EXPECT_EQ(report.error_line, at("descend", "stops here: chain bottom"));
    EXPECT_EQ(report.frames,
              chain_callers(depth_with_callers(FRAME_LINES), at("chain_after_output", "// descends after its output")));
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputBeforeReport, testing::Values(Channel::PIPE, Channel::FILE),
                         [](const auto& info) { return name_of(info.param); });

class StopInMain : public testing::TestWithParam<Channel> {};

TEST_P(StopInMain, GivesExactlyOneFrameLine) {
    if (terminal_under_wine(GetParam())) GTEST_SKIP() << NO_TERMINAL_UNDER_WINE;
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"stop_in_main"}, GetParam()), 106, report));
    EXPECT_EQ(report.error_line, at("main", "stops here: in main"));
    EXPECT_EQ(report.frames, std::vector<std::string>{start_line()});
}

INSTANTIATE_TEST_SUITE_P(Faults, StopInMain,
                         testing::Values(Channel::PIPE, Channel::TERMINAL),
                         [](const auto& info) { return name_of(info.param); });

// A frame whose call is its routine's last statement still has its line,
// naming the caller and its call: a call of a routine that never returns is
// the routine's last instruction, and the return address lies past the
// routine's end; a call of a routine that returns stays a call, not a jump
// behind the routine's frame taken down.
TEST(FrameLine, OfARoutinesLastCallNamesTheCaller) {
    struct Case {
        std::string name;
        std::string stop_routine;
        std::string stop_marker;
        std::string caller;
        std::string call_marker;
    };
    for (const Case& c :
         {Case{"call_last", "stop_for_good", "stops here: for good", "call_last", "calls what never returns"},
          Case{"last_call", "stop_below_last_call", "stops here: below a last call", "call_at_the_end",
               "// calls last"}}) {
        SCOPED_TRACE(c.name);
        Report report;
        ASSERT_TRUE(stopped_with(run_program({c.name}, Channel::PIPE), 106, report));
        EXPECT_EQ(report.error_line, at(c.stop_routine, c.stop_marker));
        EXPECT_EQ(report.frames,
                  (std::vector<std::string>{at(c.caller, c.call_marker), main_line(), start_line()}));
    }
}

// The report names its sources relative to the project, and the project's
// folder is recorded as the compilation directory: addr2line names each of
// the report's lines in a source file that is there.
TEST(SourcePaths, Addr2lineFindsTheSourceOfEveryLine) {
    if (testsupport::addr2line_path().empty()) GTEST_SKIP() << "no addr2line in this toolchain";
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"chain", "1"}, Channel::PIPE), 106, report));
    std::vector<std::string> addresses{report.address};
    addresses.insert(addresses.end(), report.frame_addresses.begin(), report.frame_addresses.end());
    ASSERT_EQ(addresses.size(), 5u);
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        // A return address, each: its line is that of the byte before it, the call.
        const auto place = testsupport::look_up(PROGRAM, std::stoul(address, nullptr, 16) - 1);
        ASSERT_TRUE(place);
        EXPECT_TRUE(std::filesystem::is_regular_file(place->file)) << place->file;
    }
}

// ---------------------------------------------------------------------------
// A broken link in the chain of frames ends the walk: a caller frame where
// nothing is mapped faults inside the walk, which only ends it; a caller frame
// that is the frame itself does not rise, and the walk follows rising frames
// only. Either way main's line is the last, the empty line still comes, and
// the status is that of the first stop.

// What the broken frame's caller link points to.
const std::string BROKEN_LINKS[] = {"unmapped", "itself"};

class BrokenFrame : public testing::TestWithParam<std::tuple<std::string, Channel>> {};

TEST_P(BrokenFrame, WalkEndsQuietlyAtTheBrokenLink) {
    const auto& [link, channel] = GetParam();
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "Windows builds its frame chains from the unwind tables: no frame pointer to break";
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"broken_frame", link}, channel), 106, report));
    EXPECT_EQ(report.error_line, at("stop_with_broken_frame", "stops here: broken frame"));
    EXPECT_EQ(report.frames, std::vector<std::string>{main_line()});
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenFrame,
                         testing::Combine(testing::ValuesIn(BROKEN_LINKS),
                                          testing::Values(Channel::PIPE, Channel::TERMINAL)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + name_of(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// A backtrace line function that faults or stops at one of its calls. At the
// first call (the line of the error address) that is a new error stop, whose
// report follows the first one's header; at the second (the first frame line)
// it is inside the frame walk, which it only ends.

struct SecondStopCase {
    std::string how;  // "fault" or "stop", then the call that misbehaves
    int status;
};

void PrintTo(const SecondStopCase& second, std::ostream* os) { *os << second.how; }

class SecondStop : public testing::TestWithParam<SecondStopCase> {};

TEST_P(SecondStop, WhileTheErrorLineIsBuiltReportsTheNewError) {
    const SecondStopCase second = GetParam();
    const Outcome outcome = run_program({"misbehaving_line", second.how}, Channel::PIPE);
    EXPECT_EQ(outcome.status, second.status);
    EXPECT_EQ(outcome.error, "");
    Report report;
    ASSERT_TRUE(parse_report(outcome.output, report));
    ASSERT_EQ(report.headers.size(), 2u);
    EXPECT_EQ(report.earlier_lines, std::vector<std::string>{report.headers[0]});
    EXPECT_EQ(report.headers[0].rfind(::report::header_start(106), 0), 0u) << report.headers[0];
    EXPECT_EQ(report.code, second.status);
    const bool faults = second.how.rfind("fault", 0) == 0;
    EXPECT_EQ(report.error_line, at("misbehaving_line", faults ? "faults here: in the line function"
                                                              : "stops here: in the line function"));
    // The new walk passes through the runtime's end sequence, then the
    // first stop and its callers.
    const std::vector<std::string> outermost{
        at("stop_with_misbehaving_line", "stops here: before the line function"), main_line(),
        start_line()};
    ASSERT_GE(report.frames.size(), outermost.size());
    EXPECT_LE(report.frames.size(), FRAME_LINES);
    EXPECT_EQ(std::vector<std::string>(report.frames.end() - 3, report.frames.end()), outermost);
}

INSTANTIATE_TEST_SUITE_P(Faults, SecondStop,
                         testing::Values(SecondStopCase{"fault1", 216}, SecondStopCase{"stop1", 2}),
                         [](const auto& info) { return info.param.how; });

class StopInWalk : public testing::TestWithParam<std::string> {};

TEST_P(StopInWalk, EndsTheWalkAndKeepsTheFirstStatus) {
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"misbehaving_line", GetParam()}, Channel::PIPE), 106, report));
    EXPECT_EQ(report.error_line,
              at("stop_with_misbehaving_line", "stops here: before the line function"));
    EXPECT_TRUE(report.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, StopInWalk, testing::Values("fault2", "stop2"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// Standard output that cannot be written: no report, and the status is the
// stop's own. The long chain's report fills the buffer and fails before the end.

struct BrokenOutputCase {
    std::vector<std::string> args;
    int status;
};

void PrintTo(const BrokenOutputCase& stop, std::ostream* os) { *os << stop.args[0]; }

class BrokenOutput : public testing::TestWithParam<std::tuple<BrokenOutputCase, Output>> {};

TEST_P(BrokenOutput, KeepsTheStatusOfTheStop) {
    const auto& [stop, out] = GetParam();
    if (testsupport::runs_windows_program() && out == Output::CLOSED)
        GTEST_SKIP() << testsupport::NO_CLOSED_DESCRIPTOR_UNDER_WINE;
    if (stop.args[0] == "divide" && program_is_aarch64()) GTEST_SKIP() << NO_DIVIDE_TRAP;
    const auto result = testsupport::run(PROGRAM, "", {.out = out, .args = stop.args});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, stop.status);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenOutput,
    testing::Combine(testing::Values(BrokenOutputCase{{"divide"}, 200},
                                     BrokenOutputCase{{"chain", "300"}, 106}),
                     testing::Values(Output::DEV_FULL, Output::CLOSED, Output::READER_GONE)),
    [](const auto& info) {
        const Output out = std::get<1>(info.param);
        const char* output = out == Output::DEV_FULL ? "dev_full"
                             : out == Output::CLOSED ? "closed"
                                                     : "reader_gone";
        return std::get<0>(info.param).args[0] + "_" + output;
    });

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Faults the filter declines: the default action ends the program, unreported.

TEST(PendingFaults, FifteenPendingStillGiveAReport) {
    if (program_is_aarch64()) GTEST_SKIP() << NO_DIVIDE_TRAP;
    Report report;
    ASSERT_TRUE(stopped_with(run_program({"pending_faults", "15"}, Channel::PIPE), 200, report));
    EXPECT_EQ(report.error_line, at("fault_with_pending_faults", "faults here: with faults pending"));
}

TEST(PendingFaults, SixteenPendingDeclineTheFault) {
    if (program_is_aarch64()) GTEST_SKIP() << NO_DIVIDE_TRAP;
    if (testsupport::runs_windows_program())
        GTEST_SKIP() << "a declined fault ends a Windows program with its exception code: "
                        "fault_windows_tests checks it";
    const Outcome outcome = run_program({"pending_faults", "16"}, Channel::PIPE);
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.signal, SIGFPE);
    EXPECT_EQ(outcome.output, "");
}

struct SentSignalCase {
    std::string how;  // "kill" or "raise"
    int signal;
};

void PrintTo(const SentSignalCase& sent, std::ostream* os) {
    *os << sent.how << " " << sent.signal;
}

class SentSignal : public testing::TestWithParam<SentSignalCase> {};

TEST_P(SentSignal, IsNoFaultAndEndsTheProgram) {
    const SentSignalCase sent = GetParam();
    if (testsupport::runs_windows_program()) GTEST_SKIP() << LINUX_SIGNALS;
    const Outcome outcome = run_program({sent.how, std::to_string(sent.signal)}, Channel::PIPE);
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.signal, sent.signal);
    EXPECT_EQ(outcome.output, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, SentSignal,
                         testing::Values(SentSignalCase{"kill", SIGSEGV},
                                         SentSignalCase{"raise", SIGSEGV},
                                         SentSignalCase{"raise", SIGBUS},
                                         SentSignalCase{"raise", SIGILL},
                                         SentSignalCase{"raise", SIGFPE}),
                         [](const auto& info) {
                             return info.param.how + "_" + std::to_string(info.param.signal);
                         });

TEST(Interrupt, CtrlCEndsTheProgramWithoutAReport) {
    if (testsupport::runs_windows_program()) GTEST_SKIP() << NO_TERMINAL_UNDER_WINE;
    testsupport::Terminal terminal(PROGRAM, {"wait_for_input"});
    bool prompted = false;
    terminal.read_until("> ", prompted);
    ASSERT_TRUE(prompted);
    ASSERT_TRUE(terminal.type("\x03"));
    std::string rest;
    EXPECT_EQ(terminal.wait_for_end(rest), -1);  // ended by a signal
    EXPECT_EQ(rest.find(report::HEADER_START), std::string::npos) << rest;
}

}  // namespace
