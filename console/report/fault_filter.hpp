// The fault filter: turns a processor fault into an error stop with a
// run-time error code. It only records the fault and sends the thread on to
// JUMPTOHANDLEERRORFRAME; the stop and its report run after it has returned.
#pragma once

#include <cstdint>

#include "console/os_linux.hpp"
#include "console/report/frames.hpp"

namespace console {

inline constexpr int MAXEXCEPTIONLEVEL = 16;

// Faults accepted whose error stop has not begun yet, and what they left.
extern std::uint8_t EXCEPTLEVEL;
extern void* EXCEPTEIP[MAXEXCEPTIONLEVEL];
extern std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
extern bool EXCEPTRESETFPU[MAXEXCEPTIONLEVEL];
// The faulting routine's frame as its caller sees it; a null return address
// when the unwind tables did not know it.
extern FRAME EXCEPTFRAME[MAXEXCEPTIONLEVEL];

void INSTALL_EXCEPTION_HANDLERS();
void REMOVE_EXCEPTION_HANDLERS();

FAULTANSWER SYSWIN32_I386_EXCEPTION_HANDLER(const FAULTINFO& fault);

// Where a faulting thread resumes, as though called from the faulting
// instruction, with the faulting routine's frame.
[[noreturn]] void JUMPTOHANDLEERRORFRAME();

// The instruction at the address is a prefetch (0F 0D or 0F 18 behind up to
// 15 prefixes); false when its bytes cannot be read.
bool IS_PREFETCH(std::uintptr_t address);
// The instruction at the address needs privilege: Linux reports it as a
// general protection fault, not as an illegal instruction.
bool IS_PRIVILEGED(std::uintptr_t address);

}  // namespace console
