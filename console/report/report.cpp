/*
 * Writes the error report to STDOUT from the recorded error state: a header with code and address,
 * that address's backtrace line, then the calling frames. The error state must be set before.
 */
#include "console/report/report.hpp"

#include <cstdint>

#include "console/platform.hpp"
#include "console/program_end.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/frames.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"

namespace console {

namespace {

constexpr char HEXDIGITS[] = "0123456789ABCDEF";
constexpr char HEADER[] = "Runtime error ";
constexpr char AT[] = " at $";

}  // namespace

COUNTEDSTRING<16> HEXSTR(const void* address) {
    auto value = reinterpret_cast<std::uintptr_t>(address);
    const platform::IMAGE image = platform::own_image();
    // An address inside the program's image is shown without its load displacement: 0x555555555139
    // less 0x555555554000 gives 0x1139, written as 00001139. The width is chosen after this, from
    // the reduced value.
    if (value >= image.start && value < image.end) value -= image.displacement;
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
    write_chars(0, t, HEADER, high_index(HEADER));
    write_uint(0, t, ERRORCODE);
    write_chars(0, t, AT, high_index(AT));
    write_string(0, t, HEXSTR(ERRORADDR));
    writeln_end(t);
    // The kind goes along because the located form looks a fault's address up unchanged, but a
    // return address one byte lower.
    write_string(0, t, BACKTRACESTRFUNC(ERRORADDR, ERRORADDRKIND));
    writeln_end(t);
    // A fault's frame is the copy of the faulting routine's record that the
    // fault filter kept (EXCEPTFRAME), in the program's data.
    DUMP_STACK(t, ERRORBASE, ERRORADDRKIND == ADDRESSKIND::INSTRUCTION);
    writeln_end(t);
}

}  // namespace console
