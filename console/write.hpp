// Output: the items of a write statement, its end, and the write-out of a
// channel's buffer. Items only fill the buffer; a full buffer leaves as one
// block of 256 bytes when more must go in, and a statement's end writes it out
// at once only on a character device.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace console {

// The characters before the array's first NUL (all high_index + 1 when it has
// none), right-aligned in the field width.
void write_chars(std::int32_t width, TEXTREC& t, const char* chars, std::int32_t high_index);
void write_sint(std::int32_t width, TEXTREC& t, std::int32_t value);
void write_uint(std::int32_t width, TEXTREC& t, std::uint32_t value);
void write_counted(std::int32_t width, TEXTREC& t, const char* chars, std::int32_t count);

template <unsigned Max>
void write_string(std::int32_t width, TEXTREC& t, const COUNTEDSTRING<Max>& s) {
    write_counted(width, t, s.chars, s.length);
}

void write_end(TEXTREC& t);
void writeln_end(TEXTREC& t);
void FLUSH(TEXTREC& t);

// Appends bytes (or blanks), writing the buffer out each time it is full and
// more must go in. Tests neither INOUTRES nor MODE: the items do.
void write_buffer(TEXTREC& t, const char* bytes, std::int32_t count);
void write_blanks(TEXTREC& t, std::int32_t count);

// Writes the waiting bytes to the handle and empties the buffer, whatever happens.
void FILEWRITEFUNC(TEXTREC& t);

COUNTEDSTRING<11> INT_STR(std::int32_t value);
COUNTEDSTRING<11> INT_STR(std::uint32_t value);

}  // namespace console
