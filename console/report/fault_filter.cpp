#include "console/report/fault_filter.hpp"

#include "console/program_end.hpp"
#include "console/report/fault_frame.hpp"
#include "console/report/fpu_state.hpp"
#include "console/report/line_info.hpp"

namespace console {

std::uint8_t EXCEPTLEVEL = 0;
void* EXCEPTEIP[MAXEXCEPTIONLEVEL];
std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
bool EXCEPTRESETFPU[MAXEXCEPTIONLEVEL];
FRAME EXCEPTFRAME[MAXEXCEPTIONLEVEL];

namespace {

constexpr std::uint8_t DIVISION_BY_ZERO = 200;
constexpr std::uint8_t RANGE_CHECK = 201;
constexpr std::uint8_t STACK_OVERFLOW = 202;
constexpr std::uint8_t FLOAT_OVERFLOW = 205;
constexpr std::uint8_t FLOAT_UNDERFLOW = 206;
constexpr std::uint8_t INVALID_FLOAT_OPERATION = 207;
constexpr std::uint8_t ARITHMETIC_OVERFLOW = 215;
constexpr std::uint8_t ACCESS_VIOLATION = 216;
constexpr std::uint8_t PRIVILEGED_INSTRUCTION = 218;
constexpr std::uint8_t UNKNOWN_FAULT = 255;

// A fault this close to the stack pointer is the stack running out.
constexpr std::uintptr_t STACK_OVERFLOW_REACH = 64 * 1024;
// Below the stack pointer lies the faulting routine's red zone.
constexpr std::uintptr_t RED_ZONE = 128;

// Where the error stop runs after a stack overflow, which leaves no stack.
alignas(16) char reserved_stack[256 * 1024];

struct CHOICE {
    std::uint8_t code;
    bool reset_fpu;
};

constexpr std::uint8_t PREFIXES[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                     0x66, 0x67, 0xF0, 0xF2, 0xF3};
constexpr int MAX_PREFIXES = 15;

bool is_prefix(std::uint8_t byte) {
    for (std::uint8_t p : PREFIXES)
        if (p == byte) return true;
    return false;
}

// The opcode bytes behind the prefixes, or false when they cannot be read or
// there are too many prefixes.
bool opcode_at(std::uintptr_t address, std::uint8_t& first, std::uint8_t& second,
               std::uint8_t& third) {
    std::uint8_t bytes[16];
    if (!os_read_memory(address, bytes, sizeof bytes)) return false;
    int i = 0;
    while (i < MAX_PREFIXES && is_prefix(bytes[i])) ++i;
    if (i == MAX_PREFIXES) return false;
    first = bytes[i];
    second = bytes[i + 1];
    third = i + 2 < 16 ? bytes[i + 2] : 0;
    return true;
}

bool is_stack_overflow(const FAULTINFO& fault) {
    return fault.signal == FAULT_CODES.sigsegv && fault.code == FAULT_CODES.segv_maperr &&
           fault.fault_address + STACK_OVERFLOW_REACH >= fault.sp &&
           fault.fault_address <= fault.sp + STACK_OVERFLOW_REACH;
}

CHOICE choose(const FAULTINFO& fault) {
    const FAULTCODES& c = FAULT_CODES;
    if (fault.signal == c.sigfpe) {
        if (fault.code == c.fpe_intdiv) return {DIVISION_BY_ZERO, true};
        if (fault.code == c.fpe_intovf) return {ARITHMETIC_OVERFLOW, false};
        if (fault.code == c.fpe_fltdiv) return {DIVISION_BY_ZERO, true};
        if (fault.code == c.fpe_fltovf) return {FLOAT_OVERFLOW, true};
        if (fault.code == c.fpe_fltund) return {FLOAT_UNDERFLOW, true};
        if (fault.code == c.fpe_fltres || fault.code == c.fpe_fltinv)
            return {INVALID_FLOAT_OPERATION, true};
        if (fault.code == c.fpe_fltsub) return {RANGE_CHECK, false};
        return {UNKNOWN_FAULT, true};
    }
    if (fault.signal == c.sigill) {
        if (fault.code == c.ill_prvopc || fault.code == c.ill_prvreg)
            return {PRIVILEGED_INSTRUCTION, false};
        return {ACCESS_VIOLATION, true};
    }
    if (fault.signal == c.sigsegv) {
        if (is_stack_overflow(fault)) return {STACK_OVERFLOW, false};
        if (fault.code == c.si_kernel && IS_PRIVILEGED(fault.ip))
            return {PRIVILEGED_INSTRUCTION, false};
        return {ACCESS_VIOLATION, true};
    }
    if (fault.signal == c.sigbus) return {ACCESS_VIOLATION, true};
    return {UNKNOWN_FAULT, true};
}

}  // namespace

bool IS_PREFETCH(std::uintptr_t address) {
    std::uint8_t first, second, third;
    if (!opcode_at(address, first, second, third)) return false;
    return first == 0x0F && (second == 0x0D || second == 0x18);
}

bool IS_PRIVILEGED(std::uintptr_t address) {
    std::uint8_t first, second, third;
    if (!opcode_at(address, first, second, third)) return false;
    switch (first) {
        case 0xF4:                          // hlt
        case 0xFA: case 0xFB:               // cli, sti
        case 0xE4: case 0xE5: case 0xE6: case 0xE7:  // in, out with an immediate port
        case 0xEC: case 0xED: case 0xEE: case 0xEF:  // in, out through dx
        case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // ins, outs
            return true;
        case 0x0F:
            switch (second) {
                case 0x06:                      // clts
                case 0x07:                      // sysret
                case 0x08: case 0x09:           // invd, wbinvd
                case 0x20: case 0x21: case 0x22: case 0x23:  // mov to or from control and debug registers
                case 0x30: case 0x32:           // wrmsr, rdmsr
                case 0x35:                      // sysexit
                    return true;
                case 0x00: {                    // lldt, ltr
                    const int reg = (third >> 3) & 7;
                    return reg == 2 || reg == 3;
                }
                case 0x01: {                    // lgdt, lidt, lmsw, invlpg, swapgs, xsetbv
                    const int reg = (third >> 3) & 7;
                    const bool memory_operand = third < 0xC0;
                    return reg == 6 || (memory_operand && (reg == 2 || reg == 3 || reg == 7)) ||
                           third == 0xF8 || third == 0xD1;
                }
                default: return false;
            }
        default: return false;
    }
}

FAULTANSWER SYSWIN32_I386_EXCEPTION_HANDLER(const FAULTINFO& fault) {
    // A fault signal that another process sent is no fault of this one.
    if (!fault.from_kernel) return {FAULTANSWER::DECLINE, 0, 0};
    if (fault.signal == FAULT_CODES.sigsegv && IS_PREFETCH(fault.ip))
        return {FAULTANSWER::RESUME, 0, 0};
    const CHOICE choice = choose(fault);
    if (EXCEPTLEVEL >= MAXEXCEPTIONLEVEL) return {FAULTANSWER::DECLINE, 0, 0};
    EXCEPTEIP[EXCEPTLEVEL] = reinterpret_cast<void*>(fault.ip);
    EXCEPTERROR[EXCEPTLEVEL] = choice.code;
    EXCEPTRESETFPU[EXCEPTLEVEL] = choice.reset_fpu;
    if (!find_fault_frame(fault.ip, EXCEPTFRAME[EXCEPTLEVEL])) EXCEPTFRAME[EXCEPTLEVEL] = FRAME{};
    ++EXCEPTLEVEL;
    // Resume as though the faulting instruction had called the entry: its
    // address is the return address on top of an aligned stack.
    std::uintptr_t sp = choice.code == STACK_OVERFLOW
                            ? reinterpret_cast<std::uintptr_t>(reserved_stack + sizeof reserved_stack)
                            : fault.sp - RED_ZONE;
    sp = (sp & ~static_cast<std::uintptr_t>(15)) - sizeof(void*);
    *reinterpret_cast<std::uintptr_t*>(sp) = fault.ip;
    return {FAULTANSWER::REDIRECT, reinterpret_cast<std::uintptr_t>(&JUMPTOHANDLEERRORFRAME), sp};
}

void JUMPTOHANDLEERRORFRAME() {
    if (EXCEPTLEVEL > 0) --EXCEPTLEVEL;
    const int level = EXCEPTLEVEL;
    if (EXCEPTRESETFPU[level]) RESETFPU();
    // The walk starts at the faulting routine's caller; without the unwind
    // tables' word, this entry's own frame links to the faulting routine's.
    void* frame = &EXCEPTFRAME[level];
    if (EXCEPTFRAME[level].return_address == nullptr)
        frame = static_cast<void* const*>(__builtin_frame_address(0))[0];
    // A fault's address is the instruction itself, not a return address.
    LINEINFO_INSTRUCTION(EXCEPTEIP[level]);
    HANDLEERRORADDRFRAME(EXCEPTERROR[level], EXCEPTEIP[level], frame);
}

void INSTALL_EXCEPTION_HANDLERS() { os_install_fault_filter(SYSWIN32_I386_EXCEPTION_HANDLER); }

void REMOVE_EXCEPTION_HANDLERS() { os_remove_fault_filter(); }

}  // namespace console
