// The error report that ends every error stop.
#pragma once

#include "console/textrec.hpp"

namespace console {

// The header, the located line of the error address, one line for each
// calling frame, and an empty line, on STDOUT.
void write_error_report();

// An address as 8 upper-case hexadecimal digits. An address inside the
// program's image is shown as the address it was linked at, so the report is
// the same on every run and addr2line finds it; any other address is shown in
// full, with 16 digits when it needs more than 8.
COUNTEDSTRING<16> HEXSTR(const void* address);

}  // namespace console
