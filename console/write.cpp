#include "console/write.hpp"

#include <cstring>

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"

namespace console {

namespace {

// "00" to "99": two digits per division.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of a magnitude, most significant first, behind an optional sign.
COUNTEDSTRING<11> decimal(std::uint32_t magnitude, bool negative) {
    char digits[10];
    int first = 10;  // filled from the right
    while (magnitude >= 100) {
        const std::uint32_t pair = (magnitude % 100) * 2;
        magnitude /= 100;
        digits[--first] = DIGIT_PAIRS[pair + 1];
        digits[--first] = DIGIT_PAIRS[pair];
    }
    if (magnitude >= 10) {
        digits[--first] = DIGIT_PAIRS[magnitude * 2 + 1];
        digits[--first] = DIGIT_PAIRS[magnitude * 2];
    } else {
        digits[--first] = static_cast<char>('0' + magnitude);
    }
    COUNTEDSTRING<11> text;
    if (negative) text.chars[text.length++] = '-';
    std::memcpy(text.chars + text.length, digits + first, static_cast<std::size_t>(10 - first));
    text.length = static_cast<std::uint8_t>(text.length + 10 - first);
    return text;
}

}  // namespace

void refuse_output(const TEXTREC& t) {
    INOUTRES = t.MODE == FMINPUT ? CODE_NOT_OPEN_FOR_OUTPUT : CODE_NOT_OPEN;
}

void FILEWRITEFUNC(TEXTREC& t) {
    if (t.BUFPOS == 0) return;
    if (DO_WRITE(t.HANDLE, t.BUFPTR, t.BUFPOS) != t.BUFPOS) INOUTRES = CODE_WRITE_FAILED;
    t.BUFPOS = 0;
}

namespace {

// Appends count bytes that fill() puts in place, writing the buffer out each
// time it is full and more must go in: a buffer that is just full waits.
template <typename Fill>
void append_in_blocks(TEXTREC& t, std::int32_t count, Fill fill) {
    std::int32_t left = t.BUFSIZE - t.BUFPOS;
    while (count > left) {
        fill(t.BUFPTR + t.BUFPOS, left);
        t.BUFPOS += left;
        count -= left;
        t.INOUTFUNC(t);
        left = t.BUFSIZE - t.BUFPOS;
    }
    if (count > 0) {
        fill(t.BUFPTR + t.BUFPOS, count);
        t.BUFPOS += count;
    }
}

}  // namespace

void write_buffer_overflowing(TEXTREC& t, const char* bytes, std::int32_t count) {
    append_in_blocks(t, count, [&bytes](char* to, std::int32_t n) {
        std::memcpy(to, bytes, static_cast<std::size_t>(n));
        bytes += n;
    });
}

void write_blanks_overflowing(TEXTREC& t, std::int32_t count) {
    append_in_blocks(t, count, [](char* to, std::int32_t n) {
        std::memset(to, ' ', static_cast<std::size_t>(n));
    });
}

COUNTEDSTRING<11> INT_STR(std::int32_t value) {
    // The magnitude modulo 2^32, so that -2147483648 has its ten digits.
    const bool negative = value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return decimal(magnitude, negative);
}

COUNTEDSTRING<11> INT_STR(std::uint32_t value) { return decimal(value, false); }

void write_sint(std::int32_t width, TEXTREC& t, std::int32_t value) {
    if (INOUTRES != 0) return;
    write_string(width, t, INT_STR(value));
}

void write_uint(std::int32_t width, TEXTREC& t, std::uint32_t value) {
    if (INOUTRES != 0) return;
    write_string(width, t, INT_STR(value));
}

void write_end(TEXTREC& t) {
    if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
}

void writeln_end(TEXTREC& t) {
    if (!CHECKWRITE(t)) return;
    write_buffer(t, t.LINEEND.chars, t.LINEEND.length);
    if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
}

void FLUSH(TEXTREC& t) {
    if (!CHECKWRITE(t)) return;
    t.INOUTFUNC(t);
}

}  // namespace console
