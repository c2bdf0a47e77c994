// The line-information component: routine, source line and source file of a
// code address, from the program's own debug information, read only when a
// located backtrace line is built.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace console {

struct LINEINFO {
    STR255 routine;      // empty when the debug information names none
    STR255 source;       // empty when unknown
    std::int32_t line = 0;  // 0 when no line of the routine begins below the address
};

// False when the debug information cannot be opened; info is then empty.
// An address is taken as a return address: routine, line and source are
// those of the byte before it, the call. The one address marked as an
// instruction is taken as itself.
bool GETLINEINFO(void* address, LINEINFO& info);

// Marks the address of a faulting instruction, whose line is its own.
void LINEINFO_INSTRUCTION(void* address);

// The component's start-up: backtrace lines become located. It has no
// finalization: the reader cannot give back what it has read, which stays
// mapped until the process ends, and a later lookup uses it again without
// reading the file twice.
void LINEINFO_INIT();

}  // namespace console
