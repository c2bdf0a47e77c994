// The Windows side of the runtime, run under Wine (or on Windows): the OS
// error table, the fault kinds, channels on pipes, files and the null device,
// the program's image and path, and chains of frame records.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/platform.hpp"
#include "console/platform/windows/fault_kinds.hpp"
#include "console/read.hpp"
#include "console/report/report.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"

using namespace console;
using platform::FAULTKIND;
using platform::FRAME;

namespace {

class RuntimeState : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

  private:
    static void clear() {
        INOUTRES = 0;
        ERRNO = 0;
    }
};

OSHANDLE handle_of(HANDLE handle) { return reinterpret_cast<OSHANDLE>(handle); }

// --- OS error numbers -----------------------------------------------------------

struct ErrorCase {
    std::int32_t os_error;
    std::uint16_t code;
};

std::vector<ErrorCase> error_cases() {
    // The device errors, a write-protected disk to a general failure.
    std::vector<ErrorCase> cases;
    for (std::int32_t e = 19; e <= 31; ++e) cases.push_back({e, static_cast<std::uint16_t>(e + 131)});
    const ErrorCase others[] = {
        {32, 5},   {145, 5},   {183, 5},    // sharing violation, folder not empty, file exists: access denied
        {18, 18},  {33, 33},   {144, 144},  {146, 146}, {182, 182}, {184, 184},  // their neighbours pass
        {0, 0},    {2, 2},     {5, 5},      {6, 6},     {109, 109}, {112, 112},
        {232, 232}, {233, 233}, {300, 300}, {70000, 70000 - 65536},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    return cases;
}

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "error " << c.os_error; }

class OsErrorCode : public RuntimeState, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(OsErrorCode, MapsAndClearsErrno) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(code_of_os_error(c.os_error), c.code);
    ERRNO = c.os_error;
    ERRNO2INOUTRES();
    EXPECT_EQ(INOUTRES, c.code);
    EXPECT_EQ(ERRNO, 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, OsErrorCode, ::testing::ValuesIn(error_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return "error_" + std::to_string(info.param.os_error);
                         });

TEST(OsErrors, BrokenPipeIsTheEndOfInput) { EXPECT_EQ(platform::OS_ERRORS.broken_pipe, ERROR_BROKEN_PIPE); }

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

// --- Channels ---------------------------------------------------------------------

struct Pipe {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    Pipe() { CreatePipe(&read_end, &write_end, nullptr, 1 << 16); }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    void close_reader() {
        if (read_end != nullptr) CloseHandle(read_end);
        read_end = nullptr;
    }
    void close_writer() {
        if (write_end != nullptr) CloseHandle(write_end);
        write_end = nullptr;
    }
    // Everything written so far; the writes were synchronous.
    std::string drain() const {
        std::string bytes;
        DWORD waiting = 0;
        while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
            char block[4096];
            DWORD got = 0;
            if (!ReadFile(read_end, block, sizeof block, &got, nullptr)) break;
            bytes.append(block, got);
        }
        return bytes;
    }
};

HANDLE null_device() {
    return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// A scratch file that goes when its handle is closed.
HANDLE scratch_file() {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "cm", 0, path) == 0)
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

TEST(DeviceTest, OnlyTheNullDeviceIsACharacterDevice) {
    const HANDLE nul = null_device();
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DO_ISDEVICE(handle_of(nul)));
    CloseHandle(nul);

    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    EXPECT_FALSE(DO_ISDEVICE(handle_of(pipe.write_end)));
    EXPECT_FALSE(DO_ISDEVICE(handle_of(pipe.read_end)));

    const HANDLE file = scratch_file();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DO_ISDEVICE(handle_of(file)));
    CloseHandle(file);

    EXPECT_FALSE(DO_ISDEVICE(handle_of(INVALID_HANDLE_VALUE)));
    EXPECT_FALSE(DO_ISDEVICE(handle_of(nullptr)));
}

class WindowsChannel : public RuntimeState {
  protected:
    TEXTREC t;
};

TEST_F(WindowsChannel, NullDeviceIsWrittenOutAtTheEndOfEveryStatement) {
    const HANDLE nul = null_device();
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    OPENSTDIO(t, FMOUTPUT, handle_of(nul));
    EXPECT_EQ(t.FLUSHFUNC, FILEWRITEFUNC);
    write_chars(0, t, "Getal? ", 6);
    EXPECT_EQ(t.BUFPOS, 7);
    write_end(t);
    EXPECT_EQ(t.BUFPOS, 0);
    write_sint(0, t, 5);
    writeln_end(t);
    EXPECT_EQ(t.BUFPOS, 0);
    EXPECT_EQ(INOUTRES, 0);
    CloseHandle(nul);
}

TEST_F(WindowsChannel, PipeGetsWholeBlocksAndTheRestAtTheFlush) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    OPENSTDIO(t, FMOUTPUT, handle_of(pipe.write_end));
    EXPECT_EQ(t.FLUSHFUNC, nullptr) << "a pipe is no character device";
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    write_chars(0, t, text.data(), 299);
    writeln_end(t);
    EXPECT_EQ(pipe.drain(), text.substr(0, 256));
    FLUSH(t);
    EXPECT_EQ(pipe.drain(), text.substr(256) + "\r\n");
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(WindowsChannel, FileTakesTheBytesUnchanged) {
    const HANDLE file = scratch_file();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OPENSTDIO(t, FMOUTPUT, handle_of(file));
    EXPECT_EQ(t.FLUSHFUNC, nullptr) << "a file is no character device";
    const char bytes[] = "a\nb\r\nc\x1a\xff";
    write_chars(0, t, bytes, sizeof bytes - 2);
    FLUSH(t);
    EXPECT_EQ(INOUTRES, 0);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char back[32];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, back, sizeof back, &got, nullptr));
    EXPECT_EQ(std::string(back, got), std::string(bytes, sizeof bytes - 1));
    CloseHandle(file);
}

// The reader gone: WriteFile fails, and the write-out leaves 101.
TEST_F(WindowsChannel, PipeWithoutReaderGives101) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    pipe.close_reader();
    OPENSTDIO(t, FMOUTPUT, handle_of(pipe.write_end));
    write_chars(0, t, "abc", 2);
    FLUSH(t);
    EXPECT_EQ(INOUTRES, 101);
    EXPECT_EQ(ERRNO, 0);
    EXPECT_EQ(t.BUFPOS, 0);
}

TEST_F(WindowsChannel, ReadTakesWhatOneReadFileDelivers) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe.write_end, "12\r\n", 4, &written, nullptr));
    OPENSTDIO(t, FMINPUT, handle_of(pipe.read_end));
    FILEREADFUNC(t);
    EXPECT_EQ(t.BUFEND, 4);
    EXPECT_EQ(t.BUFPOS, 0);
    EXPECT_EQ(std::string(t.BUFFER, 4), "12\r\n");
    EXPECT_EQ(INOUTRES, 0);
}

// Windows reports a pipe whose writer has gone as ERROR_BROKEN_PIPE, a plain
// end of input reads 0 bytes: both end the input, neither is a failure.
TEST_F(WindowsChannel, PipeWithoutWriterEndsTheInput) {
    Pipe pipe;
    ASSERT_NE(pipe.write_end, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe.write_end, "7", 1, &written, nullptr));
    pipe.close_writer();
    OPENSTDIO(t, FMINPUT, handle_of(pipe.read_end));
    std::int32_t value = -1;
    read_sint(t, value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(INOUTRES, 0);
    read_sint(t, value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(input_ended(t));
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(ERRNO, 0);
    readln_end(t);
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(WindowsChannel, ReadOfAnInvalidHandleGivesItsCode) {
    OPENSTDIO(t, FMINPUT, handle_of(INVALID_HANDLE_VALUE));
    std::int32_t value = -1;
    read_sint(t, value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(INOUTRES, 6);
    EXPECT_EQ(ERRNO, 0);
}

TEST(StandardHandles, AreThoseOfTheProcess) {
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::INPUT), handle_of(GetStdHandle(STD_INPUT_HANDLE)));
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::OUTPUT), handle_of(GetStdHandle(STD_OUTPUT_HANDLE)));
    EXPECT_EQ(platform::std_handle(platform::STDSTREAM::ERROR), handle_of(GetStdHandle(STD_ERROR_HANDLE)));
}

// --- The image, the path, the memory ----------------------------------------------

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
    return reinterpret_cast<const IMAGE_NT_HEADERS64*>(headers + dos->e_lfanew)->OptionalHeader.ImageBase;
}

[[gnu::noinline]] void a_routine_of_the_image() { asm volatile(""); }

TEST(Image, IsWhereTheLoaderPutItAndKnowsWhereItWasLinked) {
    const auto start = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(start + dos->e_lfanew);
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

TEST(OwnPath, IsTheProgramsFile) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_STREQ(platform::own_path(), path);
    const std::string own = platform::own_path();
    EXPECT_EQ(own.substr(own.size() - 4), ".exe");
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
// fault_frame with its own registers taken as those of a fault.
struct Calls {
    void* returns[3];
    FRAME* chain = nullptr;
    FRAME frame{};
    bool fault_frame_found = false;
};

CONTEXT registers;

[[gnu::noinline, gnu::noclone]] void innermost(Calls& calls, bool as_fault) {
    calls.returns[0] = __builtin_return_address(0);
    if (as_fault) {
        RtlCaptureContext(&registers);
        const platform::FAULT fault{FAULTKIND::ACCESS_VIOLATION, static_cast<std::uintptr_t>(registers.Rip),
                                    &registers};
        calls.fault_frame_found = platform::fault_frame(fault, calls.frame);
    } else {
        calls.chain = platform::frame_of_caller();
        if (calls.chain != nullptr) calls.frame = *calls.chain;
    }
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

// The records of the chain from frame on, followed to its end.
std::vector<FRAME*> records_from(FRAME* frame) {
    std::vector<FRAME*> records;
    for (; frame != nullptr && records.size() < 1000; frame = frame->caller) records.push_back(frame);
    return records;
}

TEST(FrameOfCaller, FollowsTheCallsAtRisingAddresses) {
    Calls calls;
    outermost<false>(calls, false);
    const std::vector<FRAME*> records = records_from(calls.chain);
    ASSERT_GE(records.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i]->return_address, calls.returns[i]) << "record " << i;
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i], records[i - 1]);
    EXPECT_FALSE(platform::is_startup_frame(records[1]));
}

TEST(FaultFrame, FromTheRegistersFollowsTheCalls) {
    Calls calls;
    outermost<false>(calls, true);
    ASSERT_TRUE(calls.fault_frame_found);
    EXPECT_EQ(calls.frame.return_address, calls.returns[0]);
    const std::vector<FRAME*> callers = records_from(calls.frame.caller);
    ASSERT_GE(callers.size(), 2u);
    EXPECT_EQ(callers[0]->return_address, calls.returns[1]);
    EXPECT_EQ(callers[1]->return_address, calls.returns[2]);
    for (std::size_t i = 1; i < callers.size(); ++i) EXPECT_GT(callers[i], callers[i - 1]);
}

// The chain ends at the return into the routine marked as the start-up routine.
TEST(FrameChains, EndAtTheStartupRoutine) {
    for (const bool as_fault : {false, true}) {
        SCOPED_TRACE(as_fault ? "fault_frame" : "frame_of_caller");
        Calls calls;
        outermost<true>(calls, as_fault);
        // innermost's record, then middle's, whose return goes into the start-up routine.
        EXPECT_EQ(calls.frame.return_address, calls.returns[0]);
        ASSERT_NE(calls.frame.caller, nullptr);
        EXPECT_EQ(calls.frame.caller->return_address, calls.returns[1]);
        EXPECT_EQ(calls.frame.caller->caller, nullptr);
    }
}

[[gnu::noinline, gnu::noclone]] FRAME* chain_below(int depth) {
    FRAME* const chain = depth > 0 ? chain_below(depth - 1) : platform::frame_of_caller();
    asm volatile("" ::: "memory");
    return chain;
}

// The report walks at most 257 frame lines after the stopping routine's own
// record: a long chain gives 258 records, no more.
TEST(FrameChains, HoldTheRecordsTheReportWalks) {
    EXPECT_EQ(records_from(chain_below(400)).size(), 258u);
    EXPECT_GT(records_from(chain_below(10)).size(), 11u);
}

}  // namespace
