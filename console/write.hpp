// Output: the items of a write statement, its end, and the write-out of a
// channel's buffer. Items only fill the buffer; a full buffer leaves as one
// block of 256 bytes when more must go in, and a statement's end writes it out
// at once only on a character device.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/inoutres.hpp"
#include "console/textrec.hpp"

namespace console {

// The refusal of an output operation on a channel that is not open for
// output: 105 when it is open for input, 103 otherwise.
[[gnu::cold]] void refuse_output(const TEXTREC& t);

// Whether an output operation may go on: no code is pending and the channel
// is open for output; nothing is written otherwise.
inline bool CHECKWRITE(const TEXTREC& t) {
    if (INOUTRES != 0) [[unlikely]] return false;
    if (t.MODE == FMOUTPUT) [[likely]] return true;
    refuse_output(t);
    return false;
}

// A text constant's highest index, as write_chars takes it: its length less
// one; the empty text is one NUL at index 0.
template <std::size_t Size>
constexpr std::int32_t high_index(const char (&)[Size]) {
    return Size > 1 ? static_cast<std::int32_t>(Size) - 2 : 0;
}

// Appends bytes (or blanks), writing the buffer out each time it is full and
// more must go in. Tests neither INOUTRES nor MODE: the items do.
void write_blanks_overflowing(TEXTREC& t, std::int32_t count);
void write_buffer_overflowing(TEXTREC& t, const char* bytes, std::int32_t count);
inline void write_blanks(TEXTREC& t, std::int32_t count) {
    if (count <= t.BUFSIZE - t.BUFPOS) [[likely]] {
        std::memset(t.BUFPTR + t.BUFPOS, ' ', static_cast<std::size_t>(count));
        t.BUFPOS += count;
        return;
    }
    write_blanks_overflowing(t, count);
}
inline void write_buffer(TEXTREC& t, const char* bytes, std::int32_t count) {
    // Most items fit behind the bytes already waiting.
    if (count <= t.BUFSIZE - t.BUFPOS) [[likely]] {
        std::memcpy(t.BUFPTR + t.BUFPOS, bytes, static_cast<std::size_t>(count));
        t.BUFPOS += count;
        return;
    }
    write_buffer_overflowing(t, bytes, count);
}

// count characters, right-aligned in the field width.
inline void write_counted(std::int32_t width, TEXTREC& t, const char* chars, std::int32_t count) {
    if (!CHECKWRITE(t)) return;
    if (width > count) write_blanks(t, width - count);
    write_buffer(t, chars, count);
}

// The characters before the array's first NUL (all highest + 1 when it has
// none), right-aligned in the field width.
inline void write_chars(std::int32_t width, TEXTREC& t, const char* chars, std::int32_t highest) {
    std::int32_t count = highest < 0 ? 0 : highest + 1;
    if (const void* nul = std::memchr(chars, '\0', static_cast<std::size_t>(count)))
        count = static_cast<std::int32_t>(static_cast<const char*>(nul) - chars);
    write_counted(width, t, chars, count);
}

void write_sint(std::int32_t width, TEXTREC& t, std::int32_t value);
void write_uint(std::int32_t width, TEXTREC& t, std::uint32_t value);

template <unsigned Max>
void write_string(std::int32_t width, TEXTREC& t, const COUNTEDSTRING<Max>& s) {
    write_counted(width, t, s.chars, s.length);
}

// Writes the statement out at once on a character device.
inline void write_end(TEXTREC& t) {
    if (t.FLUSHFUNC != nullptr) [[unlikely]] t.FLUSHFUNC(t);
}
// Ends the line: LINEEND, then the write-out on a character device. Inline
// for the common case, a channel open for output with room for the whole of
// LINEEND's space, not a device; writeln_end_rest does everything else. (The
// common case calls no other inline routine: each would be one more entry for
// the error report's reader to sort.)
void writeln_end_rest(TEXTREC& t);
inline void writeln_end(TEXTREC& t) {
    if (INOUTRES != 0 || t.MODE != FMOUTPUT || t.FLUSHFUNC != nullptr ||
        t.BUFSIZE - t.BUFPOS < static_cast<std::int32_t>(sizeof t.LINEEND.chars)) [[unlikely]] {
        writeln_end_rest(t);
        return;
    }
    // Only LINEEND's length counts.
    std::memcpy(t.BUFPTR + t.BUFPOS, t.LINEEND.chars, sizeof t.LINEEND.chars);
    t.BUFPOS += t.LINEEND.length;
}
void FLUSH(TEXTREC& t);

// Writes the waiting bytes to the handle and empties the buffer, whatever happens.
void FILEWRITEFUNC(TEXTREC& t);

COUNTEDSTRING<11> INT_STR(std::int32_t value);
COUNTEDSTRING<11> INT_STR(std::uint32_t value);

}  // namespace console
