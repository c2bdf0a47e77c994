// The channel layer's calls of the OS, in its own terms: a count of bytes,
// and a failure left as a code in INOUTRES.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace console {

// True when the handle is a character device (a terminal or console, the null
// device): such a channel is written out at the end of every statement.
bool DO_ISDEVICE(OSHANDLE handle);

// One write of count bytes; gives the count the OS took, 0 when it failed
// (then INOUTRES holds the code of the OS error).
std::int32_t DO_WRITE(OSHANDLE handle, const char* bytes, std::int32_t count);

// One read of up to length bytes; gives the count delivered, 0 at the end of
// input or when it failed (then INOUTRES holds the code of the OS error). A
// pipe whose writer has gone is the end of input, no failure.
std::int32_t DO_READ(OSHANDLE handle, char* buffer, std::int32_t length);

}  // namespace console
