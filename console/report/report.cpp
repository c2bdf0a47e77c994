#include "console/report/report.hpp"

#include <cstdint>

#include "console/program_end.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/frames.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"

// Set by the linker: the program's ELF header and the end of its image.
extern "C" const char __ehdr_start[];
extern "C" const char _end[];

namespace console {

namespace {

constexpr char HEXDIGITS[] = "0123456789ABCDEF";
constexpr char HEADER[] = "Runtime error ";
constexpr char AT[] = " at $";

}  // namespace

COUNTEDSTRING<16> HEXSTR(const void* address) {
    auto value = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(__ehdr_start);
    const auto end = reinterpret_cast<std::uintptr_t>(_end);
    if (value >= start && value < end) value -= start;
    const int digits = value > 0xFFFFFFFFu ? 16 : 8;
    COUNTEDSTRING<16> text;
    text.length = static_cast<std::uint8_t>(digits);
    for (int i = digits - 1; i >= 0; --i) {
        text.chars[i] = HEXDIGITS[value & 0xF];
        value >>= 4;
    }
    return text;
}

void write_error_report() {
    TEXTREC& t = STDOUT;
    write_chars(0, t, HEADER, sizeof HEADER - 2);
    write_uint(0, t, ERRORCODE);
    write_chars(0, t, AT, sizeof AT - 2);
    write_string(0, t, HEXSTR(ERRORADDR));
    writeln_end(t);
    write_string(0, t, BACKTRACESTRFUNC(ERRORADDR));
    writeln_end(t);
    DUMP_STACK(t, ERRORBASE);
    writeln_end(t);
}

}  // namespace console
