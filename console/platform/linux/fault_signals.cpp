// Processor faults reach a Linux process as signals. The handler tells the
// fault's kind from the signal and its code, asks the runtime's filter, and
// carries out its answer on the faulting thread's registers.
#include <csignal>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/linux/thread_registers.hpp"

namespace console::platform {

namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

FAULTFILTER installed_filter = nullptr;
void (*error_stop_entry)() = nullptr;

// The handler needs a stack of its own: a stack overflow leaves none. The
// search for the faulting routine's frame reads the unwind tables there too.
alignas(16) char alternate_stack[128 * 1024];

// Where the error stop runs after a stack overflow, which leaves no stack.
alignas(16) char reserved_stack[256 * 1024];

// A fault this close to the stack pointer is the stack running out: on a
// page that is not there (the kernel's guard gap below the main stack) or one
// that may not be touched (a guard page, as qemu's user-mode emulation puts
// below the stack it makes).
constexpr std::uintptr_t STACK_OVERFLOW_REACH = 64 * 1024;

bool is_stack_overflow(const siginfo_t& info, std::uintptr_t sp) {
    const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
    return (info.si_code == SEGV_MAPERR || info.si_code == SEGV_ACCERR) && address + STACK_OVERFLOW_REACH >= sp &&
           address <= sp + STACK_OVERFLOW_REACH;
}

FAULTKIND kind_of(int sig, const siginfo_t& info, const void* context, std::uintptr_t ip, std::uintptr_t sp) {
    switch (sig) {
        case SIGFPE:
            switch (info.si_code) {
                case FPE_INTDIV: return FAULTKIND::INTEGER_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return FAULTKIND::INTEGER_OVERFLOW;
                case FPE_FLTDIV: return FAULTKIND::FLOAT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return FAULTKIND::FLOAT_OVERFLOW;
                case FPE_FLTUND: return FAULTKIND::FLOAT_UNDERFLOW;
                case FPE_FLTRES: return FAULTKIND::FLOAT_INEXACT_RESULT;
                case FPE_FLTINV: return FAULTKIND::FLOAT_INVALID_OPERATION;
                case FPE_FLTSUB: return FAULTKIND::ARRAY_BOUNDS_EXCEEDED;
                default: return FAULTKIND::OTHER;
            }
        case SIGILL:
            // Some processors report an instruction that needs privilege as
            // an undefined one: only its bytes tell.
            if (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG || is_privileged(ip))
                return FAULTKIND::PRIVILEGED_INSTRUCTION;
            return FAULTKIND::ILLEGAL_INSTRUCTION;
        case SIGSEGV:
            if (is_stack_overflow(info, sp)) return FAULTKIND::STACK_OVERFLOW;
            // A general protection fault, or a trap the kernel passes on as
            // one (32-bit x86: INTO, BOUND): the exception number tells, or
            // where the context has none, the instruction's bytes.
            if (info.si_code == SI_KERNEL) return protection_fault_kind(ip, trap_number(context));
            return FAULTKIND::ACCESS_VIOLATION;
        case SIGBUS: return FAULTKIND::ACCESS_VIOLATION;
        default: return FAULTKIND::OTHER;
    }
}

// The page that faulted holds the instruction's own bytes.
bool in_fetch(int sig, const siginfo_t& info, std::uintptr_t ip) {
    const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
    return (sig == SIGSEGV || sig == SIGBUS) && in_instruction(address, ip);
}

void decline(int sig) {
    signal(sig, SIG_DFL);
    // A real fault comes back when the instruction runs again; a sent signal
    // does not, so send it once more to meet the default action.
    raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* context) {
    // A fault signal that another process sent is no fault of this one; a
    // thread on a stack segment of its own is none the runtime can send on.
    if (info->si_code <= 0 || installed_filter == nullptr || !on_saved_stack_segment(context)) {
        decline(sig);
        return;
    }
    const THREADREGISTERS regs = thread_registers(context);
    const FAULTKIND kind = kind_of(sig, *info, context, regs.ip, regs.sp);
    const std::uintptr_t ip = faulting_instruction(kind, regs.ip);
    const FAULT fault{kind, ip, in_fetch(sig, *info, ip), context};
    switch (installed_filter(fault)) {
        case FAULTANSWER::DECLINE: decline(sig); break;
        case FAULTANSWER::RESUME: break;
        case FAULTANSWER::RESUME_BEHIND_PROBE: resume_at(context, regs.ip + SSE_PROBE_BYTES); break;
        case FAULTANSWER::ENTER_ERROR_STOP:
            call_from_fault(context, error_stop_entry,
                            fault.kind == FAULTKIND::STACK_OVERFLOW
                                ? reinterpret_cast<std::uintptr_t>(reserved_stack + sizeof reserved_stack)
                                : 0);
            break;
    }
}

}  // namespace

void install_fault_filter(FAULTFILTER filter, void (*entry)()) {
    installed_filter = filter;
    error_stop_entry = entry;
    save_stack_segment();
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigset_t faults;
    sigemptyset(&faults);
    for (int sig : FAULT_SIGNALS) {
        sigaction(sig, &action, nullptr);
        sigaddset(&faults, sig);
    }
    // A blocked fault signal would meet the default action and end the
    // process without a report; the mask comes from whoever started it.
    sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}

void remove_fault_filter() {
    for (int sig : FAULT_SIGNALS) signal(sig, SIG_DFL);
    installed_filter = nullptr;
}

}  // namespace console::platform
