// The fault filter: turns a processor fault into an error stop with a
// run-time error code. It only records the fault and sends the thread on to
// JUMPTOHANDLEERRORFRAME; the stop and its report run after it has returned.
#pragma once

#include <cstdint>

#include "console/own_frame.hpp"
#include "console/platform.hpp"
#include "console/report/frames.hpp"

namespace console {

inline constexpr int MAXEXCEPTIONLEVEL = 16;

// Faults accepted whose error stop has not begun yet, and what they left.
extern std::uint8_t EXCEPTLEVEL;
extern void* EXCEPTEIP[MAXEXCEPTIONLEVEL];
extern std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
extern bool EXCEPTRESETFPU[MAXEXCEPTIONLEVEL];
// The faulting routine's frame record as its caller sees it; a null return
// address when it could not be told.
extern FRAME EXCEPTFRAME[MAXEXCEPTIONLEVEL];

// Whether the start-up's SSE probe is running, and what it found: a fault of
// the probe clears SSESUPPORT, and the floating-point state saved and reset
// leaves SSE's control register alone.
extern volatile bool SSEPROBING;
extern bool SSESUPPORT;

// Start-up steps: the probe, then the floating-point state the reset after a
// fault goes back to.
void PROBE_SSE();
void SAVE_FPU_STATE();

void INSTALL_EXCEPTION_HANDLERS();
void REMOVE_EXCEPTION_HANDLERS();

platform::FAULTANSWER SYSWIN32_I386_EXCEPTION_HANDLER(const platform::FAULT& fault);

// Where a faulting thread resumes, as though called from the faulting
// instruction, with the faulting routine's frame: a routine of its own, with
// the ordinary calling convention, whatever its unit's optimiser knows.
[[noreturn, OWN_FRAME]] void JUMPTOHANDLEERRORFRAME();

}  // namespace console
