// The thin layer over the operating system: the only place that makes
// system calls. Everything above it speaks in handles, counts and codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

inline constexpr int STD_INPUT = 0;
inline constexpr int STD_OUTPUT = 1;
inline constexpr int STD_ERROR = 2;

// The process's standard handle, taken as it is, unchecked.
std::uint32_t os_std_handle(int which);

// True when the handle is a character device (a terminal, /dev/null, /dev/full);
// false for files, pipes and handles that are not open.
bool DO_ISDEVICE(std::uint32_t handle);

// One write of count bytes; gives the count the OS took, 0 when it failed
// (then INOUTRES holds the mapped OS error).
std::int32_t DO_WRITE(std::uint32_t handle, const char* bytes, std::int32_t count);

// One read of up to length bytes; gives the count delivered, 0 at the end of
// input or when it failed (then INOUTRES holds the mapped OS error).
std::int32_t DO_READ(std::uint32_t handle, char* buffer, std::int32_t length);

[[noreturn]] void os_exit(std::int32_t status);

// A write to a pipe whose reader has gone must fail like any other write
// instead of ending the process.
void os_ignore_broken_pipe();

// What the fault filter is told of a processor fault.
struct FAULTINFO {
    int signal;          // SIGSEGV, SIGBUS, SIGILL or SIGFPE
    int code;            // the signal's si_code
    bool from_kernel;    // false when another process sent the signal
    std::uintptr_t fault_address;
    std::uintptr_t ip;   // the faulting instruction
    std::uintptr_t sp;
    std::uintptr_t bp;
};

// What the filter answers: decline (the default action ends the process),
// resume unchanged, or resume at ip with sp.
struct FAULTANSWER {
    enum Kind { DECLINE, RESUME, REDIRECT } kind;
    std::uintptr_t ip;
    std::uintptr_t sp;
};

using FAULTFILTER = FAULTANSWER (*)(const FAULTINFO&);

// Signals and their si_code values as the filter needs them.
struct FAULTCODES {
    int sigsegv, sigbus, sigill, sigfpe;
    int fpe_intdiv, fpe_intovf, fpe_fltdiv, fpe_fltovf, fpe_fltund, fpe_fltres, fpe_fltinv,
        fpe_fltsub;
    int ill_prvopc, ill_prvreg;
    int segv_maperr;
    int si_kernel;
};
extern const FAULTCODES FAULT_CODES;

// Registers the filter for the fault signals, on an alternate stack of the
// runtime's own; the removal restores the default actions.
void os_install_fault_filter(FAULTFILTER filter);
void os_remove_fault_filter();

// Copies count bytes of this process's memory; false when they cannot be read.
bool os_read_memory(std::uintptr_t address, void* out, std::size_t count);

}  // namespace console
