/*
 * Makes the Linux system calls for the channels and catches processor faults. Reads and writes
 * start again when a signal interrupts them, and leave any other failure as a code in INOUTRES
 * with a count of 0. For faults, os_install_fault_filter stores a filter and registers on_fault,
 * which hands the filter the signal and the saved registers. The answer decides whether the
 * default action follows, the instruction runs again or execution continues elsewhere.
 */
#include "console/os_linux.hpp"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include "console/inoutres.hpp"

namespace console {

std::uint32_t os_std_handle(int which) { return static_cast<std::uint32_t>(which); }

bool DO_ISDEVICE(std::uint32_t handle) {
    struct stat st;
    // A handle that fstat rejects counts as no device; ERRNO stays untouched, so no failure
    // becomes pending.
    if (fstat(static_cast<int>(handle), &st) != 0) return false;
    return S_ISCHR(st.st_mode);
}

std::int32_t DO_WRITE(std::uint32_t handle, const char* bytes, std::int32_t count) {
    ssize_t written;
    do {
        written = write(static_cast<int>(handle), bytes, static_cast<std::size_t>(count));
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        ERRNO = errno;
        ERRNO2INOUTRES();
        return 0;
    }
    // May be less than count: a short write is passed on, not completed here.
    return static_cast<std::int32_t>(written);
}

std::int32_t DO_READ(std::uint32_t handle, char* buffer, std::int32_t length) {
    ssize_t got;
    do {
        got = read(static_cast<int>(handle), buffer, static_cast<std::size_t>(length));
    } while (got < 0 && errno == EINTR);
    // A pipe whose writer has gone reads as the end of input here, not as a failure.
    if (got < 0) {
        ERRNO = errno;
        ERRNO2INOUTRES();
        return 0;
    }
    return static_cast<std::int32_t>(got);
}

// _exit runs no atexit handlers and flushes no stdio buffers. Only the low eight bits remain: 256
// ends as 0, -1 as 255.
void os_exit(std::int32_t status) { _exit(status & 0xFF); }

void os_ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

// Filled by position, so the order must match the fields of FAULTCODES.
const FAULTCODES FAULT_CODES = {
    SIGSEGV,    SIGBUS,     SIGILL,     SIGFPE,     FPE_INTDIV, FPE_INTOVF,
    FPE_FLTDIV, FPE_FLTOVF, FPE_FLTUND, FPE_FLTRES, FPE_FLTINV, FPE_FLTSUB,
    ILL_PRVOPC, ILL_PRVREG, SEGV_MAPERR, SI_KERNEL,
};

namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

FAULTFILTER installed_filter = nullptr;

// The signal handler needs a stack of its own: a stack overflow leaves none.
// The filter reads the unwind tables there too.
alignas(16) char alternate_stack[128 * 1024];

// sig is blocked while on_fault runs, so the raised signal stays pending and meets the default
// action once the handler returns.
void decline(int sig) {
    signal(sig, SIG_DFL);
    // A real fault comes back when the instruction runs again; a sent signal
    // does not, so send it once more to meet the default action.
    raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* regs = uc->uc_mcontext.gregs;
    FAULTINFO fault{sig,
                    info->si_code,
                    info->si_code > 0,
                    reinterpret_cast<std::uintptr_t>(info->si_addr),
                    static_cast<std::uintptr_t>(regs[REG_RIP]),
                    static_cast<std::uintptr_t>(regs[REG_RSP]),
                    static_cast<std::uintptr_t>(regs[REG_RBP])};
    const FAULTANSWER answer = installed_filter ? installed_filter(fault)
                                                : FAULTANSWER{FAULTANSWER::DECLINE, 0, 0};
    switch (answer.kind) {
        case FAULTANSWER::DECLINE: decline(sig); break;
        case FAULTANSWER::RESUME: break;
        case FAULTANSWER::REDIRECT:
            // Changes the saved context, which the kernel loads when the handler returns.
            regs[REG_RIP] = static_cast<greg_t>(answer.ip);
            regs[REG_RSP] = static_cast<greg_t>(answer.sp);
            break;
    }
}

}  // namespace

void os_install_fault_filter(FAULTFILTER filter) {
    // Stored before the handlers are registered, so that a fault caught by them finds it.
    installed_filter = filter;
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : FAULT_SIGNALS) sigaction(sig, &action, nullptr);
}

void os_remove_fault_filter() {
    for (int sig : FAULT_SIGNALS) signal(sig, SIG_DFL);
    installed_filter = nullptr;
}

bool os_read_memory(std::uintptr_t address, void* out, std::size_t count) {
    iovec local{out, count};
    iovec remote{reinterpret_cast<void*>(address), count};
    // The kernel does the copying, so an unreadable address gives an error or a short count
    // instead of a fault. After a short count out may be partly filled.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(count);
}

}  // namespace console
