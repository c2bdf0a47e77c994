/*
 * Turns a code address into routine, source and line through the platform's lookup, and at
 * start-up switches backtrace lines to the located form.
 */
#include "console/report/line_info.hpp"

#include "console/platform.hpp"
#include "console/report/backtrace_lines.hpp"

namespace console {

void LINEINFO_INIT() { BACKTRACESTRFUNC = STABBACKTRACESTR; }

bool GETLINEINFO(void* address, ADDRESSKIND kind, LINEINFO& info) {
    info = LINEINFO{};
    auto pc = reinterpret_cast<std::uintptr_t>(address);
    // Address 0 is left alone, as taking one from it would wrap to the highest address.
    if (kind == ADDRESSKIND::RETURN_ADDRESS && pc != 0) --pc;
    platform::SOURCEPLACE place{};
    // The lookup remembers debug information it could not read.
    if (!platform::lookup_source_place(pc, place)) return false;
    if (place.routine != nullptr) info.routine.append(place.routine);
    if (place.file != nullptr) info.source.append(place.file);
    info.line = place.line;
    return true;
}

}  // namespace console
