// The Windows side of the runtime that is no channel: the fault kinds of the
// exception codes, the program's image, path, debug information and memory,
// and chains of frame records.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/windows/fault_kinds.hpp"
#include "console/platform/windows/own_path.hpp"
#include "console/report/report.hpp"
#include "console/textrec.hpp"

using namespace console;
using platform::FAULTKIND;
using platform::FRAME;
namespace dwarf = platform::dwarf;

namespace {

// --- Fault kinds ------------------------------------------------------------------

struct KindCase {
    std::uint32_t code;
    FAULTKIND kind;
};

const KindCase KIND_CASES[] = {
    {0xC0000005, FAULTKIND::ACCESS_VIOLATION},
    {0xC000001D, FAULTKIND::ILLEGAL_INSTRUCTION},
    {0xC000008C, FAULTKIND::ARRAY_BOUNDS_EXCEEDED},
    {0xC000008D, FAULTKIND::FLOAT_DENORMAL_OPERAND},
    {0xC000008E, FAULTKIND::FLOAT_DIVIDE_BY_ZERO},
    {0xC000008F, FAULTKIND::FLOAT_INEXACT_RESULT},
    {0xC0000090, FAULTKIND::FLOAT_INVALID_OPERATION},
    {0xC0000091, FAULTKIND::FLOAT_OVERFLOW},
    {0xC0000092, FAULTKIND::FLOAT_STACK_CHECK},
    {0xC0000093, FAULTKIND::FLOAT_UNDERFLOW},
    {0xC0000094, FAULTKIND::INTEGER_DIVIDE_BY_ZERO},
    {0xC0000095, FAULTKIND::INTEGER_OVERFLOW},
    {0xC0000096, FAULTKIND::PRIVILEGED_INSTRUCTION},
    {0xC00000FD, FAULTKIND::STACK_OVERFLOW},
    {0xC000013A, FAULTKIND::CONTROL_C_EXIT},
    // Both top bits set: an error of another kind.
    {0xC0000008, FAULTKIND::OTHER_ERROR},  // invalid handle
    {0xC00002B5, FAULTKIND::OTHER_ERROR},  // multiple floating-point traps
    {0xC0000006, FAULTKIND::OTHER_ERROR},  // in-page error
    {0xE06D7363, FAULTKIND::OTHER_ERROR},  // a C++ exception of another compiler
    {0xFFFFFFFF, FAULTKIND::OTHER_ERROR},
    // Anything else: a warning, information, success.
    {0x80000003, FAULTKIND::OTHER},  // breakpoint
    {0x80000002, FAULTKIND::OTHER},  // misaligned datum
    {0x40010005, FAULTKIND::OTHER},  // Ctrl-C under a debugger
    {0x20474343, FAULTKIND::OTHER},  // a GCC C++ exception
    {0x00000000, FAULTKIND::OTHER},
    {0x80000000, FAULTKIND::OTHER},
    {0x40000000, FAULTKIND::OTHER},
};

void PrintTo(const KindCase& c, std::ostream* os) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(c.code));
    *os << code;
}

class FaultKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FaultKind, OfTheExceptionCode) {
    EXPECT_EQ(static_cast<int>(platform::fault_kind(GetParam().code)), static_cast<int>(GetParam().kind));
}

INSTANTIATE_TEST_SUITE_P(Codes, FaultKind, ::testing::ValuesIn(KIND_CASES),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "code_%08X", static_cast<unsigned>(info.param.code));
                             return std::string(name);
                         });

// --- The image, the path, the lookup, the memory -------------------------------------

// The base the test program was linked for, read from its file here.
ULONGLONG linked_base() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char headers[4096];
    DWORD got = 0;
    ReadFile(file, headers, sizeof headers, &got, nullptr);
    CloseHandle(file);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(headers);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(headers + dos->e_lfanew)->OptionalHeader.ImageBase;
}

[[gnu::noinline]] void a_routine_of_the_image() { asm volatile(""); }

TEST(Image, IsWhereTheLoaderPutItAndKnowsWhereItWasLinked) {
    const auto start = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(start + dos->e_lfanew);
    const platform::IMAGE image = platform::own_image();
    EXPECT_EQ(image.start, start);
    EXPECT_EQ(image.end, start + nt->OptionalHeader.SizeOfImage);
    EXPECT_EQ(linked_base(), 0x10000000u) << "programs on the runtime link below 4 GiB";
    EXPECT_EQ(image.displacement, start - linked_base());
}

TEST(Image, AddressesAreShownAsLinked) {
    const auto code = reinterpret_cast<std::uintptr_t>(&a_routine_of_the_image);
    const std::uintptr_t linked = code - platform::own_image().displacement;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08llX", static_cast<unsigned long long>(linked));
    const COUNTEDSTRING<16> shown = HEXSTR(reinterpret_cast<void*>(code));
    EXPECT_EQ(std::string(shown.chars, shown.length), expected);
    EXPECT_LT(linked, 0x100000000u);
}

// The file that the wide path names holds the headers of the image that runs:
// the same DOS and COFF headers, entry point and image size as in memory.
TEST(OwnPath, WideIsTheProgramsFile) {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    std::uint32_t nt = 0;
    std::memcpy(&nt, image + 0x3C, sizeof nt);
    const std::size_t compared = nt + 4 + 20 + 60;  // through SizeOfImage
    std::FILE* file = _wfopen(platform::own_wide_path(), L"rb");
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> headers(compared);
    const std::size_t got = std::fread(headers.data(), 1, compared, file);
    std::fclose(file);
    ASSERT_EQ(got, compared);
    const auto same = [&](std::size_t from, std::size_t count) {
        return std::memcmp(headers.data() + from, image + from, count) == 0;
    };
    EXPECT_TRUE(same(0, nt + 4 + 20));      // DOS header, stub, signature, COFF header
    EXPECT_TRUE(same(nt + 4 + 20 + 16, 4));  // AddressOfEntryPoint
    EXPECT_TRUE(same(nt + 4 + 20 + 56, 4));  // SizeOfImage
}

// The line lookup reads the program's own file, mapped by its wide path.
TEST(OwnDebugSections, AreThoseOfTheProgramsFile) {
    dwarf::DEBUGSECTIONS sections;
    ASSERT_TRUE(platform::own_debug_sections(sections));
    EXPECT_GT(sections.info.size, 0u);
    EXPECT_GT(sections.abbrev.size, 0u);
    EXPECT_GT(sections.line.size, 0u);
    // A unit header of DWARF 2 to 5 at the start of .debug_info.
    std::uint16_t version = 0;
    std::memcpy(&version, sections.info.data + 4, sizeof version);
    EXPECT_GE(version, 2);
    EXPECT_LE(version, 5);
}

[[gnu::noinline]] int a_routine_on_its_own_line() { asm volatile(""); return __LINE__; }

// Routine, file and line of code in this file, where the loader put it.
TEST(LookupSourcePlace, NamesARoutineOfThisFile) {
    const auto pc = reinterpret_cast<std::uintptr_t>(&a_routine_on_its_own_line);
    platform::SOURCEPLACE place{};
    ASSERT_TRUE(platform::lookup_source_place(pc, place));
    ASSERT_NE(place.file, nullptr);
    const std::string file = place.file;
    const std::string own = "tests/unit/platform_windows_test.cpp";
    EXPECT_EQ(file.substr(file.size() < own.size() ? 0 : file.size() - own.size()), own) << file;
    EXPECT_EQ(place.line, a_routine_on_its_own_line());
    ASSERT_NE(place.routine, nullptr);
    EXPECT_NE(std::string(place.routine).find("a_routine_on_its_own_line"), std::string::npos) << place.routine;
}

// Code outside the program's image is none its debug information knows.
TEST(LookupSourcePlace, KnowsNoCodeOutsideTheImage) {
    const auto pc = reinterpret_cast<std::uintptr_t>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ExitProcess"));
    ASSERT_NE(pc, 0u);
    platform::SOURCEPLACE place{};
    EXPECT_TRUE(platform::lookup_source_place(pc, place));
    EXPECT_EQ(place.file, nullptr);
    EXPECT_EQ(place.line, 0);
}

TEST(ReadMemory, OfThisProcess) {
    const char text[] = "Cijfermenger";
    char copy[sizeof text] = {};
    EXPECT_TRUE(platform::read_memory(reinterpret_cast<std::uintptr_t>(text), copy, sizeof text));
    EXPECT_STREQ(copy, text);
    EXPECT_FALSE(platform::read_memory(0, copy, 16));
    EXPECT_FALSE(platform::read_memory(16, copy, 16));
}

// --- Frame records ------------------------------------------------------------------

// Return addresses of a chain of calls, the innermost first, and the frame
// record that the innermost routine was given: from frame_of_caller, or from
// fault_frame with its own registers taken as those of a fault. The records
// behind it are read while the calls are live: on 32-bit x86 they are the
// frames' own, on the stack, which the next call overwrites.
struct Calls {
    void* returns[3];
    FRAME* chain = nullptr;  // what frame_of_caller gave
    FRAME frame{};
    std::vector<FRAME*> callers;  // the records from frame.caller on
    std::vector<void*> caller_returns;
    bool fault_frame_found = false;
};

constexpr std::size_t MOST_RECORDS = 1000;

// The records of the chain from frame on, followed to its end.
std::vector<FRAME*> records_from(FRAME* frame) {
    std::vector<FRAME*> records;
    for (; frame != nullptr && records.size() < MOST_RECORDS; frame = frame->caller) records.push_back(frame);
    return records;
}

CONTEXT registers;

[[gnu::noinline, gnu::noclone]] void innermost(Calls& calls, bool as_fault) {
    calls.returns[0] = __builtin_return_address(0);
    if (as_fault) {
#ifdef _WIN64
        RtlCaptureContext(&registers);
        const auto ip = static_cast<std::uintptr_t>(registers.Rip);
#else
        // Under 32-bit Wine, RtlCaptureContext's record is that of the
        // frame above its caller: the registers are taken here instead.
        DWORD eip = 0, esp = 0;
        asm volatile("call 1f\n1: popl %0\n\tmovl %%esp, %1" : "=r"(eip), "=r"(esp));
        registers = {};
        registers.Eip = eip;
        registers.Esp = esp;
        registers.Ebp = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        const auto ip = static_cast<std::uintptr_t>(registers.Eip);
#endif
        const platform::FAULT fault{FAULTKIND::ACCESS_VIOLATION, ip, false, &registers};
        calls.fault_frame_found = platform::fault_frame(fault, calls.frame);
    } else {
        calls.chain = platform::frame_of_caller();
        if (calls.chain != nullptr) calls.frame = *calls.chain;
    }
    calls.callers = records_from(calls.frame.caller);
    for (const FRAME* record : calls.callers) calls.caller_returns.push_back(record->return_address);
    asm volatile("" ::: "memory");
}

[[gnu::noinline, gnu::noclone]] void middle(Calls& calls, bool as_fault) {
    calls.returns[1] = __builtin_return_address(0);
    innermost(calls, as_fault);
    asm volatile("" ::: "memory");
}

// Marked, it is taken for the start-up routine (a routine of its own, so
// that the mark does not touch the unmarked chains).
template <bool Marked>
[[gnu::noinline, gnu::noclone]] void outermost(Calls& calls, bool as_fault) {
    calls.returns[2] = __builtin_return_address(0);
    if (Marked) platform::mark_startup_frame();
    middle(calls, as_fault);
    asm volatile("" ::: "memory");
}

// innermost's record, then its callers' at rising addresses.
void expect_the_calls(const Calls& calls) {
    EXPECT_EQ(calls.frame.return_address, calls.returns[0]);
    ASSERT_GE(calls.callers.size(), 2u);
    EXPECT_EQ(calls.caller_returns[0], calls.returns[1]);
    EXPECT_EQ(calls.caller_returns[1], calls.returns[2]);
    for (std::size_t i = 1; i < calls.callers.size(); ++i) EXPECT_GT(calls.callers[i], calls.callers[i - 1]);
}

TEST(FrameOfCaller, FollowsTheCallsAtRisingAddresses) {
    Calls calls;
    outermost<false>(calls, false);
    ASSERT_NE(calls.chain, nullptr);
    expect_the_calls(calls);
    EXPECT_GT(calls.callers[0], calls.chain);
}

TEST(FaultFrame, FromTheRegistersFollowsTheCalls) {
    Calls calls;
    outermost<false>(calls, true);
    ASSERT_TRUE(calls.fault_frame_found);
    expect_the_calls(calls);
}

// The chain ends at the return into the routine marked as the start-up
// routine: on x64 the chain built from the unwind tables ends there; on
// 32-bit x86 the frames' own records go on, and the next one is the record
// that is_startup_frame names, where the report's walk stops.
TEST(FrameChains, EndAtTheStartupRoutine) {
    for (const bool as_fault : {false, true}) {
        SCOPED_TRACE(as_fault ? "fault_frame" : "frame_of_caller");
        Calls calls;
        outermost<true>(calls, as_fault);
        // innermost's record, then middle's, whose return goes into the start-up routine.
        EXPECT_EQ(calls.frame.return_address, calls.returns[0]);
        ASSERT_GE(calls.callers.size(), 1u);
        EXPECT_EQ(calls.caller_returns[0], calls.returns[1]);
        EXPECT_FALSE(platform::is_startup_frame(calls.callers[0]));
#ifdef _WIN64
        EXPECT_EQ(calls.callers.size(), 1u);
#else
        ASSERT_GE(calls.callers.size(), 2u);
        EXPECT_TRUE(platform::is_startup_frame(calls.callers[1]));
#endif
    }
}

// The number of records of the chain from a call depth calls down, counted
// there, while they are live.
[[gnu::noinline, gnu::noclone]] std::size_t records_below(int depth) {
    const std::size_t count = depth > 0 ? records_below(depth - 1) : records_from(platform::frame_of_caller()).size();
    asm volatile("" ::: "memory");
    return count;
}

// The report walks at most 257 frame lines after the stopping routine's own
// record. On x64 the chain is built from the unwind tables, and holds that
// many records, no more; on 32-bit x86 it is the frames' own records, one for
// every call.
TEST(FrameChains, HoldTheRecordsTheReportWalks) {
#ifdef _WIN64
    EXPECT_EQ(records_below(400), 258u);
#else
    EXPECT_GT(records_below(400), 400u);
#endif
    EXPECT_GT(records_below(10), 11u);
}

}  // namespace
