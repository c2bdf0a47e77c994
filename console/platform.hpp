// What the runtime needs of the operating system, the processor and the
// toolchain, in the runtime's own terms: handles, counts, OS error numbers,
// fault kinds, frame records. Each system implements it in a folder of its own
// under console/platform/, chosen by the build; only those folders include a
// system header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

// --- Channels ---------------------------------------------------------------

// An OS handle: a descriptor on Linux, a HANDLE on Windows; pointer-sized.
using OSHANDLE = std::uintptr_t;

enum class STDSTREAM { INPUT, OUTPUT, ERROR };

// The process's standard handle, taken as it comes, unchecked.
OSHANDLE std_handle(STDSTREAM which);

// True when the handle is a character device: a terminal or console, the
// null device. A file, a pipe or a handle that is not open is none.
bool is_character_device(OSHANDLE handle);

// One OS call's outcome: the bytes it moved, and the OS error number when it
// failed (0 when it did not).
struct IORESULT {
    std::int32_t count;
    std::int32_t os_error;
};

// One blocking read of up to length bytes; a count of 0 without an error is
// the end of input.
IORESULT read(OSHANDLE handle, char* buffer, std::int32_t length);
// One synchronous write of count bytes; the count is what the OS took.
IORESULT write(OSHANDLE handle, const char* bytes, std::int32_t count);

// Discards what was typed on a terminal or console and not read yet, so that
// none of it reaches whoever reads there next; nothing on any other handle,
// and nothing from a process in the terminal's background (the input is the
// foreground's).
void discard_typed_input(OSHANDLE handle);

// How the OS's error numbers become run-time error codes: a range shifted by
// an offset, or a number with a code of the same meaning; any other number
// stands for itself.
struct OSERRORRANGE {
    std::int32_t first;
    std::int32_t last;
    std::int32_t offset;
};
struct OSERRORCODE {
    std::int32_t os_error;
    std::uint16_t code;
};
struct OSERRORTABLE {
    const OSERRORRANGE* ranges;
    int range_count;
    const OSERRORCODE* codes;
    int code_count;
    // A read that fails with it found a pipe whose writer has gone: the end
    // of input, no failure. 0 where the OS reports that as a plain end.
    std::int32_t broken_pipe;
};
extern const OSERRORTABLE OS_ERRORS;

// --- The process --------------------------------------------------------------

// At process entry, before the runtime starts: a write to a pipe whose reader
// has gone fails as a write instead of ending the process.
void prepare_process();

[[noreturn]] void exit_process(std::int32_t status);

// The program's image in memory, and how far the loader moved it from the
// addresses it was linked at.
struct IMAGE {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uintptr_t displacement;
};
IMAGE own_image();

// --- Frames -------------------------------------------------------------------

// A frame record: the return address into the caller and the caller's record.
// Records of one chain lie at rising addresses, outermost last.
struct FRAME {
    FRAME* caller;
    void* return_address;
};

// The frame record of the routine that calls this one.
FRAME* frame_of_caller();

// Called once by the start-up routine: the frame walk ends at its call of the
// program's main. Where the frame records are the program's own chain of
// frame pointers (Linux, and Windows on 32-bit x86), the start-up routine's
// caller frame is the one is_startup_frame tells, which GET_CALLER_FRAME
// takes for null. On Windows x64 every chain is built from the unwind tables
// and ends itself at the start-up routine's call, so is_startup_frame is
// always false there.
void mark_startup_frame();
bool is_startup_frame(const FRAME* frame);

// --- Faults -------------------------------------------------------------------

// The faults the runtime tells apart, whatever the OS calls them.
enum class FAULTKIND : std::uint8_t {
    ACCESS_VIOLATION,
    ILLEGAL_INSTRUCTION,
    ARRAY_BOUNDS_EXCEEDED,
    FLOAT_DENORMAL_OPERAND,
    FLOAT_DIVIDE_BY_ZERO,
    FLOAT_INEXACT_RESULT,
    FLOAT_INVALID_OPERATION,
    FLOAT_OVERFLOW,
    FLOAT_STACK_CHECK,
    FLOAT_UNDERFLOW,
    INTEGER_DIVIDE_BY_ZERO,
    INTEGER_OVERFLOW,
    PRIVILEGED_INSTRUCTION,
    STACK_OVERFLOW,
    CONTROL_C_EXIT,
    OTHER_ERROR,  // any other fault the OS counts as an error
    OTHER,
};

struct FAULT {
    FAULTKIND kind;
    std::uintptr_t ip;  // the faulting instruction
    // An access violation in fetching the instruction itself: its bytes lie
    // where code may not run, or are not there.
    bool in_fetch;
    const void* context;  // the OS's own record of the faulting thread
};

enum class FAULTANSWER {
    DECLINE,           // the OS's own handling ends the process
    RESUME,            // the thread goes on at the same instruction
    RESUME_BEHIND_PROBE,  // the SSE probe faulted: the thread goes on behind it
    ENTER_ERROR_STOP,  // the thread goes on at the error-stop entry
};

using FAULTFILTER = FAULTANSWER (*)(const FAULT& fault);

// Registers the filter for the faults this process makes itself (a fault sent
// by someone else is declined before the filter sees it). A thread sent on
// to the entry runs it as though the faulting instruction had called it,
// with the faulting routine's registers, on a stack of the runtime's own
// after a stack overflow.
void install_fault_filter(FAULTFILTER filter, void (*error_stop_entry)());
void remove_fault_filter();

// The faulting routine's frame record, as its caller sees it; called by the
// filter. False when it cannot be told.
bool fault_frame(const FAULT& fault, FRAME& frame);

// --- Processor ------------------------------------------------------------------

// Runs the start-up's SSE probe, one SSE instruction: on an x86 processor
// without SSE it faults as an illegal instruction, which the filter answers
// with RESUME_BEHIND_PROBE. Nothing on a processor that has no SSE at all
// (AArch64).
void probe_sse();

// The floating-point unit: its state recorded at start-up, and the reset to it
// with every pending exception cleared; the SSE control register only where
// the probe found SSE.
void save_fpu_state(bool sse);
void reset_fpu(bool sse);

// The instruction at the address is a prefetch (0F 0D or 0F 18 behind up to
// 14 prefixes); false when its bytes cannot be read.
bool is_prefetch(std::uintptr_t address);

// --- Debug information ------------------------------------------------------------

// Routine, source file and line of the code at pc from the program's own
// debug information; null texts and line 0 where it knows none. False when
// the debug information cannot be read, and from then on for every address.
// The texts stay valid until the next lookup.
struct SOURCEPLACE {
    const char* routine;
    const char* file;
    int line;
};
bool lookup_source_place(std::uintptr_t pc, SOURCEPLACE& place);

}  // namespace console::platform
