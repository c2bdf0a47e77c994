#include "console/report/fault_filter.hpp"

#include "console/program_end.hpp"

namespace console {

std::uint8_t EXCEPTLEVEL = 0;
void* EXCEPTEIP[MAXEXCEPTIONLEVEL];
std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
bool EXCEPTRESETFPU[MAXEXCEPTIONLEVEL];
FRAME EXCEPTFRAME[MAXEXCEPTIONLEVEL];
volatile bool SSEPROBING = false;
bool SSESUPPORT = true;

namespace {

using platform::FAULTANSWER;
using platform::FAULTKIND;

// The run-time error of a fault, and whether the floating-point unit goes
// back to its start-up state before the stop.
struct FAULTACTION {
    std::uint8_t code;
    bool reset_fpu;
};

constexpr int FAULTKIND_COUNT = static_cast<int>(FAULTKIND::OTHER) + 1;

// By fault kind, in the order of FAULTKIND.
constexpr FAULTACTION FAULT_ACTIONS[FAULTKIND_COUNT] = {
    {216, true},   // ACCESS_VIOLATION
    {216, true},   // ILLEGAL_INSTRUCTION
    {201, false},  // ARRAY_BOUNDS_EXCEEDED
    {206, true},   // FLOAT_DENORMAL_OPERAND
    {200, true},   // FLOAT_DIVIDE_BY_ZERO
    {207, true},   // FLOAT_INEXACT_RESULT
    {207, true},   // FLOAT_INVALID_OPERATION
    {205, true},   // FLOAT_OVERFLOW
    {207, true},   // FLOAT_STACK_CHECK
    {206, true},   // FLOAT_UNDERFLOW
    {200, true},   // INTEGER_DIVIDE_BY_ZERO
    {215, false},  // INTEGER_OVERFLOW
    {218, false},  // PRIVILEGED_INSTRUCTION
    {202, false},  // STACK_OVERFLOW
    {217, true},   // CONTROL_C_EXIT
    {217, true},   // OTHER_ERROR
    {255, true},   // OTHER
};

}  // namespace

FAULTANSWER SYSWIN32_I386_EXCEPTION_HANDLER(const platform::FAULT& fault) {
    // The start-up's SSE probe ran on a processor without SSE: no error.
    if (fault.kind == FAULTKIND::ILLEGAL_INSTRUCTION && SSEPROBING) {
        SSESUPPORT = false;
        return FAULTANSWER::RESUME_BEHIND_PROBE;
    }
    // A prefetch of memory that is not there is no error of the program. Bytes
    // that read as a prefetch but could not be fetched as an instruction are:
    // resumed, they would fault again for ever.
    if (fault.kind == FAULTKIND::ACCESS_VIOLATION && !fault.in_fetch && platform::is_prefetch(fault.ip))
        return FAULTANSWER::RESUME;
    if (EXCEPTLEVEL >= MAXEXCEPTIONLEVEL) return FAULTANSWER::DECLINE;
    const FAULTACTION action = FAULT_ACTIONS[static_cast<int>(fault.kind)];
    EXCEPTEIP[EXCEPTLEVEL] = reinterpret_cast<void*>(fault.ip);
    EXCEPTERROR[EXCEPTLEVEL] = action.code;
    EXCEPTRESETFPU[EXCEPTLEVEL] = action.reset_fpu;
    if (!platform::fault_frame(fault, EXCEPTFRAME[EXCEPTLEVEL])) EXCEPTFRAME[EXCEPTLEVEL] = FRAME{};
    ++EXCEPTLEVEL;
    return FAULTANSWER::ENTER_ERROR_STOP;
}

void JUMPTOHANDLEERRORFRAME() {
    if (EXCEPTLEVEL > 0) --EXCEPTLEVEL;
    const int level = EXCEPTLEVEL;
    if (EXCEPTRESETFPU[level]) platform::reset_fpu(SSESUPPORT);
    // The walk starts at the faulting routine's caller.
    HANDLEERRORADDRFRAME(EXCEPTERROR[level], EXCEPTEIP[level], &EXCEPTFRAME[level],
                         ADDRESSKIND::INSTRUCTION);
}

void PROBE_SSE() {
    SSESUPPORT = true;
    SSEPROBING = true;
    platform::probe_sse();
    SSEPROBING = false;
}

void SAVE_FPU_STATE() { platform::save_fpu_state(SSESUPPORT); }

void INSTALL_EXCEPTION_HANDLERS() {
    platform::install_fault_filter(SYSWIN32_I386_EXCEPTION_HANDLER, JUMPTOHANDLEERRORFRAME);
}

void REMOVE_EXCEPTION_HANDLERS() { platform::remove_fault_filter(); }

}  // namespace console
