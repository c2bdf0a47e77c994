// A program on the console runtime that faults or stops on purpose, in the
// way its first argument names. The report test finds the line it expects for
// each faulting statement by the marker comment on that line, so every marker
// here is unique.

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include "console/platform/windows/windows_api.hpp"
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "console/inoutres.hpp"
#include "console/program_end.hpp"
#include "console/read.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/fault_filter.hpp"
#include "console/startup.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"
#include "float_traps.hpp"

using namespace console;

namespace {

// The program's main sees no arguments; glibc hands them to the initializers too.
const char* CASE = "";
const char* ARGUMENT = "";

void take_arguments(int argc, char** argv, char**) {
    if (argc > 1) CASE = argv[1];
    if (argc > 2) ARGUMENT = argv[2];
}
#ifdef _WIN32
// The C runtime has taken them in before the initializers run.
[[gnu::constructor]] void take_arguments_from_the_runtime() { take_arguments(__argc, __argv, nullptr); }
#else
// Writable, as the entries the compiler puts in .init_array are: a constant
// one would ask for a read-only section of the same name, which link-time
// optimisation, seeing both in one unit, refuses.
[[gnu::section(".init_array"), gnu::used]] void (*take_arguments_entry)(int, char**, char**) = take_arguments;
#endif

#ifdef _WIN32
// MinGW has no feenableexcept: the exception is unmasked in the SSE control
// register, which does the program's double arithmetic on x86-64, and in the
// x87 control word, which does it for 32-bit code.
int feenableexcept(int exceptions) {
    constexpr int MASK_SHIFT = 7;  // each exception's SSE mask bit lies 7 above its flag
    std::uint32_t control;
    asm volatile("stmxcsr %0" : "=m"(control));
    control &= ~(static_cast<std::uint32_t>(exceptions & FE_ALL_EXCEPT) << MASK_SHIFT);
    asm volatile("ldmxcsr %0" : : "m"(control));
    std::uint16_t control_word;  // the x87 mask bits lie where the flags do
    asm volatile("fnstcw %0" : "=m"(control_word));
    control_word &= static_cast<std::uint16_t>(~(exceptions & FE_ALL_EXCEPT));
    asm volatile("fldcw %0" : : "m"(control_word));
    return 0;
}
#endif

// 32-bit x86 does its double arithmetic on the x87 unit, which reports an
// unmasked exception at its next waiting instruction: on a processor the
// store of the result, under qemu's emulation of a whole machine only an
// explicit wait. One on the same line makes the statement fault either way.
#if defined(__i386__)
#define WAIT_FOR_FLOAT() asm volatile("fwait" : : : "memory")
#else
#define WAIT_FOR_FLOAT() static_cast<void>(0)
#endif

// Unmasks a floating-point exception, or ends the run where the processor
// cannot trap it.
void enable_trap(int exception) {
    if (feenableexcept(exception) == -1) std::_Exit(NO_FLOAT_TRAP_STATUS);
}

// An undefined instruction, behind a nop and alone.
#if defined(__aarch64__)
#define UNDEFINED_AFTER_NOP "nop; udf #0"
#define UNDEFINED_ALONE "udf #0"
#else
#define UNDEFINED_AFTER_NOP "nop; ud2"
#define UNDEFINED_ALONE "ud2"
#endif

// Addresses where nothing is mapped, far from anything the program has: the
// top of the user's half of the address space, and the page below it.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr std::uintptr_t FAR_ADDRESS = std::uintptr_t{1} << 46;
constexpr std::uintptr_t ABOVE_EVERYTHING = std::uintptr_t{1} << 47;
#else
constexpr std::uintptr_t FAR_ADDRESS = 0xFFFFE000u;
constexpr std::uintptr_t ABOVE_EVERYTHING = 0xFFFFF000u;
#endif

// Volatile, so that no faulting statement is folded away or moved.
volatile int sink;
volatile int zero = 0;
volatile int one = 1;
int* volatile nowhere = nullptr;
volatile char* volatile read_only_text = const_cast<char*>("read only");
volatile double fzero = 0.0;
volatile double fone = 1.0;
volatile double fthree = 3.0;
volatile double fbig = DBL_MAX;
volatile double ftiny = DBL_MIN;
volatile double fsink;
volatile bool keep_going = true;

// The routines of the fault table hold their frame from their start to past
// the faulting statement: one that calls nothing gets no frame of its own
// from the compiler, and a frame may be taken down before a last statement.
// Those two, and a fault at the start of its line's code, are cases of their
// own further down. The nop in front of a lone faulting instruction keeps it
// off the start of its line's code for the same reason.
void* volatile frame_seen;

[[gnu::noinline, gnu::noclone]] void divide_by_zero() {
    frame_seen = __builtin_frame_address(0);
    sink = one / zero;  // faults here: integer divide
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void read_null() {
    frame_seen = __builtin_frame_address(0);
    sink = *nowhere;  // faults here: null read
    frame_seen = __builtin_frame_address(0);
}

// Code that is not there: a call through a broken pointer.
void (*volatile broken_pointer)() = reinterpret_cast<void (*)()>(8);

[[gnu::noinline, gnu::noclone]] void call_nowhere() {
    frame_seen = __builtin_frame_address(0);
    broken_pointer();  // calls nowhere
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void write_read_only() {
    frame_seen = __builtin_frame_address(0);
    read_only_text[0] = 'R';  // faults here: read-only write
    frame_seen = __builtin_frame_address(0);
}

#ifdef __linux__
char* volatile empty_file_page;

[[gnu::noinline, gnu::noclone]] void read_past_file_end() {
    // A page of a file that has no bytes there: reading it is a bus error.
    const int fd = memfd_create("empty", 0);
    void* const page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) HALT(1);
    empty_file_page = static_cast<char*>(page);
    frame_seen = __builtin_frame_address(0);
    sink = empty_file_page[0];  // faults here: bus error
    frame_seen = __builtin_frame_address(0);
}

// The first page at least 16 MiB above the stack pointer where nothing is
// mapped: a read there faults as a stack overflow does (an unmapped page), but
// far beyond the reach of the stack. In the rare layout where the stack ends
// less than 16 MiB below the top of the address space, the highest unmapped
// page below that top, still well above the stack pointer.
volatile char* volatile above_stack;

bool unmapped(std::uintptr_t page) {
    unsigned char resident;
    return mincore(reinterpret_cast<void*>(page), 4096, &resident) != 0;
}

[[gnu::noinline, gnu::noclone]] void read_above_stack() {
    frame_seen = __builtin_frame_address(0);
    constexpr std::uintptr_t PAGE = 4096;
    constexpr std::uintptr_t USER_TOP = ABOVE_EVERYTHING - PAGE;
    constexpr std::uintptr_t REACH = std::uintptr_t{16} << 20;
    const auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t page = sp < USER_TOP - REACH ? (sp + REACH) & ~(PAGE - 1) : USER_TOP;
    while (page < USER_TOP && !unmapped(page)) page += PAGE;
    if (page >= USER_TOP) {
        page = USER_TOP - PAGE;
        while (page > sp + (std::uintptr_t{1} << 20) && !unmapped(page)) page -= PAGE;
        if (!unmapped(page)) HALT(1);
    }
    above_stack = reinterpret_cast<volatile char*>(page);
    sink = above_stack[0];  // faults here: above the stack
    frame_seen = __builtin_frame_address(0);
}

// A call to the last bytes of a page that may be read but not run, with
// nothing mapped behind it. The bytes begin the system's return from a
// signal, so that whatever looks for that return reads on, past the page.
// The pages lie below 4 GiB, where the report prints an address in 8 digits.
#if defined(__aarch64__)
constexpr unsigned char SIGNAL_RETURN_START[] = {0x68, 0x11, 0x80, 0xD2};  // mov x8, #139
#elif defined(__i386__)
constexpr unsigned char SIGNAL_RETURN_START[] = {0xB8};  // the opcode of mov $173, %eax
#else
constexpr unsigned char SIGNAL_RETURN_START[] = {0x48};  // the prefix of mov $15, %rax
#endif
void (*volatile page_end)();

[[gnu::noinline, gnu::noclone]] void call_page_end() {
    frame_seen = __builtin_frame_address(0);
    constexpr std::size_t PAGE = 4096;
    void* const pages = mmap(reinterpret_cast<void*>(0x10000000), 2 * PAGE, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (pages == MAP_FAILED) HALT(1);
    auto* const end = static_cast<unsigned char*>(pages) + PAGE;
    std::memcpy(end - sizeof SIGNAL_RETURN_START, SIGNAL_RETURN_START, sizeof SIGNAL_RETURN_START);
    if (mprotect(pages, PAGE, PROT_READ) != 0 || munmap(end, PAGE) != 0) HALT(1);
    page_end = reinterpret_cast<void (*)()>(end - sizeof SIGNAL_RETURN_START);
    page_end();  // calls the page's end
    frame_seen = __builtin_frame_address(0);
}
#endif

[[gnu::noinline, gnu::noclone]] void illegal_instruction() {
    frame_seen = __builtin_frame_address(0);
    asm volatile(UNDEFINED_AFTER_NOP);  // faults here: ud2
    frame_seen = __builtin_frame_address(0);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::noclone]] void halt() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; hlt");  // faults here: hlt
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void clear_interrupts() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; cli");  // faults here: cli
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void port_input() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; inb %%dx, %%al" : : : "ax", "dx");  // faults here: port input
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void read_model_register() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; rdmsr" : : : "ax", "cx", "dx");  // faults here: rdmsr
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void write_back_caches() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; wbinvd");  // faults here: wbinvd
    frame_seen = __builtin_frame_address(0);
}

// A null read with the direction flag set, which no routine the stop calls
// expects: the stop must clear it before it copies a byte.
[[gnu::noinline, gnu::noclone]] void read_null_backwards() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("std; movl (%0), %%eax" : : "r"(nowhere) : "eax", "memory");  // faults here: null read backwards
    frame_seen = __builtin_frame_address(0);
}
#endif

#if defined(__i386__)
// INTO on an overflowing sum: a trap, which the processor reports behind it.
[[gnu::noinline, gnu::noclone]] void overflow_trap() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("movl $0x7FFFFFFF, %%eax; addl $1, %%eax; into" : : : "eax", "cc");  // faults here: into
    frame_seen = __builtin_frame_address(0);
}

// BOUND with an index above the upper bound: a fault.
volatile std::int32_t bounds[2] = {0, 1};

[[gnu::noinline, gnu::noclone]] void bound_exceeded() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("movl $5, %%eax; boundl %%eax, %0" : : "m"(bounds) : "eax");  // faults here: bound
    frame_seen = __builtin_frame_address(0);
}
#endif

#if defined(__aarch64__)
// A system register of exception level 1: user code may not read it.
[[gnu::noinline, gnu::noclone]] void read_system_control() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; mrs x0, sctlr_el1" : : : "x0");  // faults here: mrs sctlr_el1
    frame_seen = __builtin_frame_address(0);
}

// A translation table operation of exception level 1.
[[gnu::noinline, gnu::noclone]] void invalidate_translations() {
    frame_seen = __builtin_frame_address(0);
    asm volatile("nop; tlbi vmalle1");  // faults here: tlbi
    frame_seen = __builtin_frame_address(0);
}
#endif

// Calls nothing and needs no stack: the compiler gives it no frame.
[[gnu::noinline, gnu::noclone]] void divide_without_frame() {
    sink = one / zero;  // faults here: without a frame
}

// Has a frame, but the compiler takes it down before the division.
[[gnu::noinline, gnu::noclone]] void divide_after_epilogue() {
    frame_seen = __builtin_frame_address(0);
    sink = one / zero;  // faults here: after the epilogue
}

// As the two above, with a null read, which faults on every processor.
[[gnu::noinline, gnu::noclone]] void read_without_frame() {
    sink = *nowhere;  // faults here: null read without a frame
}

[[gnu::noinline, gnu::noclone]] void read_after_epilogue() {
    frame_seen = __builtin_frame_address(0);
    sink = *nowhere;  // faults here: null read after the epilogue
}

// The faulting instruction is the first of its line's code.
[[gnu::noinline, gnu::noclone]] void fault_at_line_start() {
    frame_seen = __builtin_frame_address(0);
    asm volatile(UNDEFINED_ALONE);  // faults here: at the start of its line
    frame_seen = __builtin_frame_address(0);
}

// The report's line lookup does floating-point work of every kind once. When
// the fault left an exception unmasked, it faults here again.
STR255 line_after_float_work(void* address, ADDRESSKIND kind) {
    static bool done = false;
    if (!done) {
        done = true;
        fsink = fone / fzero;
        fsink = fbig * fbig;
        fsink = ftiny * ftiny;
        fsink = fzero / fzero;
        fsink = fone / fthree;
    }
    return STABBACKTRACESTR(address, kind);
}

[[gnu::noinline, gnu::noclone]] void float_divide() {
    BACKTRACESTRFUNC = line_after_float_work;
    enable_trap(FE_DIVBYZERO);
    fsink = fone / fzero; WAIT_FOR_FLOAT();  // faults here: float divide
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void float_overflow() {
    BACKTRACESTRFUNC = line_after_float_work;
    enable_trap(FE_OVERFLOW);
    fsink = fbig * fbig; WAIT_FOR_FLOAT();  // faults here: float overflow
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void float_underflow() {
    BACKTRACESTRFUNC = line_after_float_work;
    enable_trap(FE_UNDERFLOW);
    fsink = ftiny * ftiny; WAIT_FOR_FLOAT();  // faults here: float underflow
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void float_invalid() {
    BACKTRACESTRFUNC = line_after_float_work;
    enable_trap(FE_INVALID);
    fsink = fzero / fzero; WAIT_FOR_FLOAT();  // faults here: float invalid
    frame_seen = __builtin_frame_address(0);
}

[[gnu::noinline, gnu::noclone]] void float_inexact() {
    BACKTRACESTRFUNC = line_after_float_work;
    enable_trap(FE_INEXACT);
    fsink = fone / fthree; WAIT_FOR_FLOAT();  // faults here: float inexact
    frame_seen = __builtin_frame_address(0);
}

#ifdef _WIN32
// Wine keeps no room on the stack for handling its overflow: the overflow
// reaches the filter only when the exception's records still fit on what is
// left of the stack. Each call therefore touches the stack this far below
// its frame first, and the overflow is found that far ahead.
constexpr std::size_t PROBE_AHEAD = 16 * 1024;
#endif

[[gnu::noinline, gnu::noclone]] void recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
#ifdef _WIN32
    sink = *(static_cast<volatile char*>(__builtin_frame_address(0)) - PROBE_AHEAD);  // probes ahead
#endif
    if (keep_going) recurse(depth + 1);  // recurses here
    sink = pad[0];
}

[[gnu::noinline, gnu::noclone]] void overflow_stack() {
#ifdef __linux__
    // A small stack runs out quickly, whatever limit the test was started with.
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t{1} << 20);
    setrlimit(RLIMIT_STACK, &limit);
#endif
    recurse(0);
}

// levels ordinary calls, then an I/O check with a code pending.
[[gnu::noinline, gnu::noclone]] void descend(int levels) {
    if (levels > 0) {
        descend(levels - 1);  // descends here
        sink = levels;
    } else {
        INOUTRES = 106;
        io_check();  // stops here: chain bottom
        sink = 0;
    }
}

[[gnu::noinline, gnu::noclone]] void chain() {
    descend(std::atoi(ARGUMENT));  // descends from the top
    sink = 0;
}

// A line of output left waiting in OUTPUT's buffer (on a pipe or a file),
// then chain's stop.
[[gnu::noinline, gnu::noclone]] void chain_after_output() {
    static const char LINE[] = "output before the report";
    TEXTREC& out = get_output();
    write_chars(0, out, LINE, high_index(LINE));
    io_check();
    writeln_end(out);
    io_check();
    descend(std::atoi(ARGUMENT));  // descends after its output
    sink = 0;
}

[[noreturn, gnu::noinline, gnu::noclone]] void stop_for_good() {
    INOUTRES = 106;
    io_check();  // stops here: for good
    HALT(0);
}

// Its call of a routine that does not return is its last instruction: the
// return address lies past its end.
[[gnu::noinline, gnu::noclone]] void call_last() {
    stop_for_good();  // calls what never returns
}

// Returns, as far as the compiler knows.
[[gnu::noinline, gnu::noclone]] void stop_below_last_call() {
    INOUTRES = 106;
    io_check();  // stops here: below a last call
    sink = 0;
}

// Its last statement is a call of a routine that returns: made a jump that
// follows the taking down of its frame, the call would leave no frame line.
[[gnu::noinline, gnu::noclone]] void call_at_the_end() {
    sink = 1;
    stop_below_last_call();  // calls last
}

[[gnu::noinline, gnu::noclone]] void fault_with_pending_faults() {
    EXCEPTLEVEL = static_cast<std::uint8_t>(std::atoi(ARGUMENT));
    sink = one / zero;  // faults here: with faults pending
    frame_seen = __builtin_frame_address(0);
}

#ifdef __linux__
// Its saved frame pointer, the link to main's frame, is overwritten; the
// frame walk follows it after main's line. ARGUMENT: "itself", the frame's own
// address; anything else, an address above the stack where nothing is mapped.
[[gnu::noinline, gnu::noclone]] void stop_with_broken_frame() {
    auto* const own_frame = static_cast<void* volatile*>(__builtin_frame_address(0));
    own_frame[0] = std::strcmp(ARGUMENT, "itself") == 0 ? const_cast<void**>(own_frame)
                                                         : reinterpret_cast<void*>(ABOVE_EVERYTHING);
    INOUTRES = 106;
    io_check();  // stops here: broken frame
    sink = 0;
}
#endif

// A backtrace line function that misbehaves at one call, and then behaves.
int hook_calls = 0;
int hook_misbehaves_at = 1;
bool hook_faults = false;

STR255 misbehaving_line(void* address, ADDRESSKIND kind) {
    if (++hook_calls == hook_misbehaves_at) {
        if (hook_faults) {
            sink = *nowhere;  // faults here: in the line function
        } else {
            INOUTRES = 2;
            io_check();  // stops here: in the line function
            sink = 0;
        }
    }
    return STABBACKTRACESTR(address, kind);
}

// ARGUMENT: "fault" or "stop", then the number of the call that misbehaves.
[[gnu::noinline, gnu::noclone]] void stop_with_misbehaving_line() {
    hook_faults = std::strncmp(ARGUMENT, "fault", 5) == 0;
    hook_misbehaves_at = std::atoi(ARGUMENT + (hook_faults ? 5 : 4));
    BACKTRACESTRFUNC = misbehaving_line;
    INOUTRES = 106;
    io_check();  // stops here: before the line function
    sink = 0;
}

#ifdef __linux__
[[gnu::noinline, gnu::noclone]] void send_signal() { kill(getpid(), std::atoi(ARGUMENT)); }

[[gnu::noinline, gnu::noclone]] void raise_signal() { raise(std::atoi(ARGUMENT)); }
#endif

#ifdef _WIN32
// ARGUMENT: an exception code in hexadecimal, raised as the system raises a
// fault's.
[[gnu::noinline, gnu::noclone]] void raise_exception() {
    RaiseException(static_cast<DWORD>(std::strtoul(ARGUMENT, nullptr, 16)), 0, 0, nullptr);  // raises here
    sink = 0;
}

// The idiv of INT_MIN by -1. Windows x64 reports it as an integer overflow,
// and a handler that resumed it would run the same idiv again, for ever.
// Wine reports it as an integer division by zero: a vectored handler, which
// the system asks first, gives it the code Windows gives, so that the fault
// goes on with that code to the scope around main and to the filter.
volatile int int_min = INT_MIN;
volatile int minus_one = -1;

LONG WINAPI as_integer_overflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_INT_DIVIDE_BY_ZERO)
        exception->ExceptionRecord->ExceptionCode = EXCEPTION_INT_OVERFLOW;
    return EXCEPTION_CONTINUE_SEARCH;
}

[[gnu::noinline, gnu::noclone]] void integer_overflow() {
    AddVectoredExceptionHandler(1, as_integer_overflow);
    frame_seen = __builtin_frame_address(0);
    sink = int_min / minus_one;  // faults here: integer overflow
    frame_seen = __builtin_frame_address(0);
}

// The same idiv behind mov %ecx,%esi, whose last byte CE is an INTO's: the
// fault is still the idiv's, at the idiv.
[[gnu::noinline, gnu::noclone]] void integer_overflow_behind_ce() {
    AddVectoredExceptionHandler(1, as_integer_overflow);
    frame_seen = __builtin_frame_address(0);
    asm volatile("mov %%ecx, %%esi; cltd; idivl %%ecx" : : "a"(int_min), "c"(minus_one) : "edx", "esi", "cc");  // faults here: idiv behind CE
    frame_seen = __builtin_frame_address(0);
}
#endif

// A prefetch of memory that is not there is no error: the program goes on.
volatile char* volatile far_away = reinterpret_cast<volatile char*>(FAR_ADDRESS);

[[gnu::noinline, gnu::noclone]] void prefetch_nowhere() {
#if defined(__aarch64__)
    asm volatile("prfm pldl1keep, [%0]" : : "r"(nowhere));
    asm volatile("prfm pldl1strm, [%0]" : : "r"(far_away));
    asm volatile("prfm pstl1keep, [%0]" : : "r"(nowhere));
#else
    asm volatile("prefetcht0 (%0)" : : "r"(nowhere));
    asm volatile("prefetchnta (%0)" : : "r"(far_away));
    asm volatile("prefetchw (%0)" : : "r"(nowhere));
#endif
    INOUTRES = 106;
    io_check();  // stops here: after the prefetches
    sink = 0;
}

// Bytes that read as a prefetch, on a page that may be read but not run:
// fetching them as an instruction faults, and resumed it would fault again.
#if defined(__aarch64__)
constexpr unsigned char PREFETCH_BYTES[] = {0x00, 0x00, 0x80, 0xF9,   // prfm pldl1keep, [x0]
                                            0xC0, 0x03, 0x5F, 0xD6};  // ret
#else
constexpr unsigned char PREFETCH_BYTES[] = {0x0F, 0x18, 0x00, 0xC3};  // prefetchnta (%rax); ret
#endif

[[gnu::noinline, gnu::noclone]] void run_prefetch_bytes() {
#ifdef _WIN32
    void* const page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
    void* const page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    std::memcpy(page, PREFETCH_BYTES, sizeof PREFETCH_BYTES);
    reinterpret_cast<void (*)()>(page)();  // jumps here: prefetch bytes that may not run
    sink = 0;
}

// What the start-up's SSE probe found, as one line: "SSE ja" or "SSE nee".
[[gnu::noinline, gnu::noclone]] void tell_sse() {
    static const char YES[] = "SSE ja";
    static const char NO[] = "SSE nee";
    TEXTREC& out = get_output();
    if (SSESUPPORT)
        write_chars(0, out, YES, high_index(YES));
    else
        write_chars(0, out, NO, high_index(NO));
    io_check();
    writeln_end(out);
    io_check();
}

[[gnu::noinline, gnu::noclone]] void wait_for_input() {
    static const char PROMPT[] = "> ";
    TEXTREC& out = get_output();
    write_chars(0, out, PROMPT, high_index(PROMPT));
    io_check();
    write_end(out);
    io_check();
    std::int32_t number;
    read_sint(get_input(), number);
    io_check();
}

struct CASE_ENTRY {
    const char* name;
    void (*run)();
};

const CASE_ENTRY CASES[] = {
    {"divide", divide_by_zero},
    {"read_null", read_null},
    {"call_nowhere", call_nowhere},
    {"write_read_only", write_read_only},
#ifdef __linux__
    {"bus_error", read_past_file_end},
    {"read_above_stack", read_above_stack},
    {"call_page_end", call_page_end},
#endif
    {"ud2", illegal_instruction},
#if defined(__x86_64__) || defined(__i386__)
    {"hlt", halt},
    {"read_null_backwards", read_null_backwards},
    {"cli", clear_interrupts},
    {"in", port_input},
    {"rdmsr", read_model_register},
    {"wbinvd", write_back_caches},
#endif
#if defined(__i386__)
    {"into", overflow_trap},
    {"bound", bound_exceeded},
#endif
#if defined(__aarch64__)
    {"mrs_sctlr", read_system_control},
    {"tlbi", invalidate_translations},
#endif
    {"divide_without_frame", divide_without_frame},
    {"divide_after_epilogue", divide_after_epilogue},
    {"read_without_frame", read_without_frame},
    {"read_after_epilogue", read_after_epilogue},
    {"fault_at_line_start", fault_at_line_start},
    {"float_divide", float_divide},
    {"float_overflow", float_overflow},
    {"float_underflow", float_underflow},
    {"float_invalid", float_invalid},
    {"float_inexact", float_inexact},
    {"stack_overflow", overflow_stack},
    {"chain", chain},
    {"chain_after_output", chain_after_output},
    {"call_last", call_last},
    {"last_call", call_at_the_end},
    {"pending_faults", fault_with_pending_faults},
#ifdef __linux__
    {"broken_frame", stop_with_broken_frame},
#endif
    {"misbehaving_line", stop_with_misbehaving_line},
#ifdef __linux__
    {"kill", send_signal},
    {"raise", raise_signal},
#endif
#ifdef _WIN32
    {"raise_exception", raise_exception},
    {"integer_overflow", integer_overflow},
    {"integer_overflow_behind_ce", integer_overflow_behind_ce},
#endif
    {"prefetch", prefetch_nowhere},
    {"run_prefetch_bytes", run_prefetch_bytes},
    {"wait_for_input", wait_for_input},
    {"sse", tell_sse},
};

}  // namespace

namespace program {

void main() {
    start_runtime();
    if (std::strcmp(CASE, "stop_in_main") == 0) {
        INOUTRES = 106;
        io_check();  // stops here: in main
    }
    for (const CASE_ENTRY& entry : CASES) {
        if (std::strcmp(CASE, entry.name) == 0) {
            entry.run();  // runs the case
            sink = 0;
        }
    }
    DO_EXIT();
}

}  // namespace program
