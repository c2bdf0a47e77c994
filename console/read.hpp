// Reading whole numbers from an input channel, and its refill from the OS.
#pragma once

#include <cstdint>

#include "console/inoutres.hpp"
#include "console/textrec.hpp"

namespace console {

// A byte 26 at the read position is the end of input for good.
inline constexpr bool CTRLZMARKSEOF = true;
inline constexpr char CTRLZ = 26;
inline constexpr std::int32_t MAX_TOKEN = 255;

// Stores 0, then skips blanks and line ends and reads one whole number.
void read_sint(TEXTREC& t, std::int32_t& value);
// The flag in an input channel's PRIVATE_ that input_ended reads.
inline constexpr std::int32_t INPUTENDED = 1;
// Set by read_sint when the end of input ended its number: the readln_end
// right behind it takes that end as the line's, instead of asking the OS
// again (a terminal would wait for the next line, and it would be dropped).
inline constexpr std::int32_t NUMBERENDEDBYEND = 2;
// True when the channel's last read_sint found the end of input (or a Ctrl-Z
// mark) where a number was due, rather than a number.
// Out of line: a statement's io_check returns to it, and the report's
// address must lie on the statement's own line.
bool input_ended(const TEXTREC& t);

// The refusal of a read on a channel that is not open for input: 104 when it
// is open for output or appending, 103 otherwise.
[[gnu::cold]] bool refuse_input(const TEXTREC& t);

// Whether reading may go on: no code is pending and the channel is open for
// input. An exhausted buffer is refilled first, unless the end of input that
// ended the last number is still to be taken as its line's end.
inline bool CHECKREAD(TEXTREC& t) {
    if (INOUTRES != 0) return false;
    if (t.MODE != FMINPUT) return refuse_input(t);
    if (t.BUFPOS >= t.BUFEND && (t.PRIVATE_ & NUMBERENDEDBYEND) == 0) t.INOUTFUNC(t);
    return true;
}
// Discards the rest of the current line and its line end. Inline for the
// common case, a line end right at the read position of an open channel;
// readln_end_rest does everything else.
void readln_end_rest(TEXTREC& t);
inline void readln_end(TEXTREC& t) {
    if (INOUTRES == 0 && t.MODE == FMINPUT && t.BUFPOS < t.BUFEND && t.BUFPTR[t.BUFPOS] == '\n') [[likely]] {
        // After a line end nothing waits for the next line.
        t.PRIVATE_ &= ~NUMBERENDEDBYEND;
        ++t.BUFPOS;
        return;
    }
    readln_end_rest(t);
}

bool IGNORESPACES(TEXTREC& t);
bool NEXTCHAR(TEXTREC& t, STR255& token, std::int32_t maximum);
void READNUMERIC(TEXTREC& t, STR255& token, std::int32_t maximum);

// Refills the buffer with one OS read, taking what it delivers.
void FILEREADFUNC(TEXTREC& t);

}  // namespace console
