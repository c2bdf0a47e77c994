// The line-information component: routine, source line and source file of a
// code address, from the program's own debug information, read only when a
// located backtrace line is built.
#pragma once

#include <cstdint>

#include "console/program_end.hpp"
#include "console/textrec.hpp"

namespace console {

struct LINEINFO {
    STR255 routine;      // empty when the debug information names none
    STR255 source;       // empty when unknown
    std::int32_t line = 0;  // 0 when no line of the routine begins below the address
};

// False when the debug information cannot be read; info is then empty, and
// every later lookup gives false at once. A return address takes routine,
// line and source of the byte before it, the call; an instruction's address
// takes its own.
bool GETLINEINFO(void* address, ADDRESSKIND kind, LINEINFO& info);

// The component's start-up: backtrace lines become located. It has no
// finalization: the reader cannot give back what it has read, which stays
// until the process ends, and a later lookup uses it again without reading
// the file twice.
void LINEINFO_INIT();

}  // namespace console
