// Processor faults reach a Windows process as exceptions. Those that nothing
// else handles come to the process's unhandled-exception filter, which tells
// the fault's kind from the exception code, asks the runtime's filter, and
// carries out its answer on the faulting thread's register record.
//
// Every fault comes here that nothing of the program handles. The MinGW C
// runtime's start-up routine (crt2.o) calls main inside a frame-based scope
// whose filter is _gnu_exception_handler, and makes that routine the
// unhandled-exception filter until the runtime installs its own. MinGW's own
// routine (crt_handler.o in libmingw32.a) resumes the thread for an integer
// overflow, an array bound exceeded, a floating-point stack check, a
// misaligned datum and an invalid handle: a failure taken for success, and
// for a fault that recurs at the same instruction (Windows x64 reports the
// idiv of INT_MIN by -1 as an integer overflow) an endless loop. This file
// defines that routine and the variable beside it, so the linker never takes
// crt_handler.o. That member defines these two names and nothing else: a link
// that took it anyway would fail on names defined twice, never run with
// MinGW's routine.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/windows/fault_context.hpp"
#include "console/platform/windows/fault_kinds.hpp"

namespace console::platform {

namespace {

FAULTFILTER installed_filter = nullptr;
WORD startup_stack_segment = 0;

// Where the error stop runs after a stack overflow: the thread's own stack
// has nothing left.
alignas(16) char reserved_stack[256 * 1024];

// What the system keeps of the thread's stack for handling a stack overflow:
// enough for the exception's records, the filter and the unwinding it does.
// (Wine does not keep it: there an overflow reaches the filter only when the
// exception's records still fit on what is left of the stack.)
constexpr ULONG OVERFLOW_GUARANTEE = 64 * 1024;

// An access violation's first parameter when the access was a fetch of code.
constexpr ULONG_PTR EXECUTE_ACCESS = 8;

// An access violation in fetching the instruction itself: its page may not be
// run, or is not there.
bool in_fetch(const EXCEPTION_RECORD& record, std::uintptr_t ip) {
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2) return false;
    const std::uintptr_t address = record.ExceptionInformation[1];
    return record.ExceptionInformation[0] == EXECUTE_ACCESS || in_instruction(address, ip);
}

WORD stack_segment() {
    WORD segment;
    asm volatile("movw %%ss, %0" : "=r"(segment));
    return segment;
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* exception) {
    CONTEXT& context = *exception->ContextRecord;
    // A thread on a stack segment other than the one the process started on
    // is none the runtime can send on. Windows x64 gives every thread the
    // same selector, so the test never declines there; it is kept as the rule.
    if (installed_filter == nullptr || stack_segment_of(context) != startup_stack_segment)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const FAULTKIND kind = fault_kind(record.ExceptionCode);
    const std::uintptr_t ip = faulting_instruction(kind, ip_of(context));
    const FAULT fault{kind, ip, in_fetch(record, ip), &context};
    switch (installed_filter(fault)) {
        case FAULTANSWER::DECLINE: return EXCEPTION_CONTINUE_SEARCH;
        case FAULTANSWER::RESUME: return EXCEPTION_CONTINUE_EXECUTION;
        case FAULTANSWER::RESUME_BEHIND_PROBE:
            resume_at(context, ip_of(context) + SSE_PROBE_BYTES);
            return EXCEPTION_CONTINUE_EXECUTION;
        case FAULTANSWER::ENTER_ERROR_STOP:
            send_to_error_stop(context, fault.kind == FAULTKIND::STACK_OVERFLOW
                                            ? reinterpret_cast<std::uintptr_t>(reserved_stack + sizeof reserved_stack)
                                            : 0);
            return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

}  // namespace console::platform

extern "C" {

// What the start-up routine keeps of the unhandled-exception filter that was
// there before it made _gnu_exception_handler that filter. MinGW's routine
// passed the faults it did not resume on to it; this one does not, so that
// from main's scope nothing but the runtime's own filter sees a fault (the
// system's own handling takes over where that filter declines).
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;

// The filter of the scope around main, and the unhandled-exception filter
// until the runtime's is installed: every exception goes on to the
// unhandled-exception filter, except a continuable C++ throw of GCC's that
// no catch takes. For that one RaiseException returns, so that the C++
// runtime ends the program with std::terminate, as it does with MinGW's
// routine (the runtime itself throws nothing).
LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
    constexpr DWORD GCC_THROW = 0x20474343;  // "GCC", the code of a throw
    constexpr DWORD GCC_THROW_MASK = 0x20FFFFFF;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const bool continuable = (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
    if ((record.ExceptionCode & GCC_THROW_MASK) == GCC_THROW && continuable) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // extern "C"

namespace console::platform {

void install_fault_filter(FAULTFILTER filter, void (*entry)()) {
    installed_filter = filter;
    set_error_stop_target(entry);
    startup_stack_segment = stack_segment();
    ULONG guarantee = OVERFLOW_GUARANTEE;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(on_exception);
}

void remove_fault_filter() {
    SetUnhandledExceptionFilter(nullptr);
    installed_filter = nullptr;
}

}  // namespace console::platform
