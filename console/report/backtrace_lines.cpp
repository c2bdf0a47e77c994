/*
 * Builds the text of one backtrace line, plain or located. The located form looks the address up
 * and sets what was found behind the plain text, so the address shows either way.
 */
#include "console/report/backtrace_lines.hpp"

#include "console/report/line_info.hpp"
#include "console/report/report.hpp"
#include "console/write.hpp"

namespace console {

BACKTRACESTRFUNCTYPE BACKTRACESTRFUNC = SYSBACKTRACESTR;

STR255 SYSBACKTRACESTR(void* address, ADDRESSKIND) {
    STR255 text;
    text.append("  $");
    text.append(HEXSTR(address));
    return text;
}

STR255 located_line(void* address, const LINEINFO& info) {
    STR255 text = SYSBACKTRACESTR(address, ADDRESSKIND::RETURN_ADDRESS);
    if (info.routine.length != 0) {
        text.append("  ");
        text.append(info.routine);
    }
    if (info.source.length != 0) {
        if (info.routine.length != 0) text.append(", ");
        if (info.line != 0) {
            text.append(" line ");
            text.append(INT_STR(info.line));
        }
        text.append(" of ");
        text.append(info.source);
    }
    return text;
}

STR255 STABBACKTRACESTR(void* address, ADDRESSKIND kind) {
    // An error stop inside the lookup reports in the plain form.
    const BACKTRACESTRFUNCTYPE remembered = BACKTRACESTRFUNC;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;
    LINEINFO info;
    const bool debug_info_readable = GETLINEINFO(address, kind, info);
    // Without debug information the rest of the report stays plain.
    if (debug_info_readable) BACKTRACESTRFUNC = remembered;
    return located_line(address, info);
}

}  // namespace console
