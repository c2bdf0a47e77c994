// The text of one backtrace line: the plain form, and the located form that
// names the routine, the line and the source file where it can.
#pragma once

#include "console/program_end.hpp"
#include "console/textrec.hpp"

namespace console {

using BACKTRACESTRFUNCTYPE = STR255 (*)(void* address, ADDRESSKIND kind);

// Plain at process start; the line-information component makes it located.
extern BACKTRACESTRFUNCTYPE BACKTRACESTRFUNC;

STR255 SYSBACKTRACESTR(void* address, ADDRESSKIND kind);
STR255 STABBACKTRACESTR(void* address, ADDRESSKIND kind);

struct LINEINFO;
// The located line's text for what the lookup found; the plain form when it
// found nothing.
STR255 located_line(void* address, const LINEINFO& info);

}  // namespace console
