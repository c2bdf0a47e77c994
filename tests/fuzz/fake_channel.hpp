// A channel record as OPENSTDIO sets one up, but on the fuzzer's own refill
// or write-out instead of the system's: what the runtime fuzzers start from.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace fuzzref {

// flush is the write-out on a character device, nullptr elsewhere.
inline void open_fake_channel(console::TEXTREC& t, console::OSHANDLE handle, std::int32_t mode,
                              console::CHANNELFUNC inout, console::CHANNELFUNC flush) {
    t = console::TEXTREC{};
    t.HANDLE = handle;
    t.MODE = mode;
    t.BUFSIZE = console::TEXTRECBUFSIZE;
    t.BUFPTR = t.BUFFER;
    t.INOUTFUNC = inout;
    t.FLUSHFUNC = flush;
    t.LINEEND.append("\r\n");
}

}  // namespace fuzzref
