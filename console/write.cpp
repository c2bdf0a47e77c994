#include "console/write.hpp"

#include <bit>
#include <cstring>

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/powers_of_ten.hpp"

namespace console {

namespace {

// "00" to "99": two digits per division.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits a magnitude has: its bit length gives the power of
// ten it reaches, less one at most.
inline std::int32_t digit_count(std::uint32_t magnitude) {
    const int reach = (std::bit_width(magnitude | 1u) * 1233) >> 12;
    return reach + ((magnitude | 1u) >= POWERS_OF_TEN[reach] ? 1 : 0);
}

// Two digits from the table at to.
inline void put_pair(char* to, std::uint32_t pair) { std::memcpy(to, DIGIT_PAIRS + pair * 2, 2); }

// The digits of a magnitude, written from the right so that the last one goes
// just before end; two digits per division. A magnitude of nine or ten digits
// (most of them) takes its last eight in four pairs from independent
// divisions, a short chain.
inline void put_digits(char* end, std::uint32_t magnitude) {
    if (magnitude >= 100000000) {
        const std::uint32_t low = magnitude % 100000000;
        magnitude /= 100000000;
        const std::uint32_t upper = low / 10000, lower = low % 10000;
        end -= 8;
        put_pair(end, upper / 100);
        put_pair(end + 2, upper % 100);
        put_pair(end + 4, lower / 100);
        put_pair(end + 6, lower % 100);
    }
    while (magnitude >= 100) {
        const std::uint32_t pair = magnitude % 100;
        magnitude /= 100;
        end -= 2;
        put_pair(end, pair);
    }
    if (magnitude >= 10) {
        put_pair(end - 2, magnitude);
    } else {
        *--end = static_cast<char>('0' + magnitude);
    }
}

// The digits of a magnitude, most significant first, behind an optional sign.
COUNTEDSTRING<11> decimal(std::uint32_t magnitude, bool negative) {
    COUNTEDSTRING<11> text;
    text.length = static_cast<std::uint8_t>((negative ? 1 : 0) + digit_count(magnitude));
    if (negative) text.chars[0] = '-';
    put_digits(text.chars + text.length, magnitude);
    return text;
}

// The widest field that write_number fills in place: its blanks come from one
// fixed copy.
constexpr std::int32_t FIELD_IN_PLACE = 32;
constexpr char BLANKS[FIELD_IN_PLACE + 1] = "                                ";

// Any other number item: its text made first, then written as a string. Out
// of line, so that the common case keeps no registers for these calls.
[[gnu::noinline]] void write_number_through_string(std::int32_t width, TEXTREC& t, std::uint32_t magnitude,
                                                  bool negative) {
    write_string(width, t, decimal(magnitude, negative));
}

// A number item as INT_STR and write_string make it. In the common case, a
// field of at most 32 with room for 32 bytes behind the waiting ones, the
// blanks and the digits go straight into the buffer; bytes behind the field
// are only scratch until the next item.
[[gnu::always_inline]] inline void write_number(std::int32_t width, TEXTREC& t, std::uint32_t magnitude,
                                                bool negative) {
    if (t.MODE == FMOUTPUT && width <= FIELD_IN_PLACE && t.BUFSIZE - t.BUFPOS >= FIELD_IN_PLACE) {
        const std::int32_t length = (negative ? 1 : 0) + digit_count(magnitude);
        const std::int32_t field = width > length ? width : length;
        char* const to = t.BUFPTR + t.BUFPOS;
        std::memcpy(to, BLANKS, FIELD_IN_PLACE);
        put_digits(to + field, magnitude);
        if (negative) to[field - length] = '-';
        t.BUFPOS += field;
        return;
    }
    write_number_through_string(width, t, magnitude, negative);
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
    // The magnitude modulo 2^32, so that -2147483648 has its ten digits
    // (write_sint takes it so too).
    const bool negative = value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return decimal(magnitude, negative);
}

COUNTEDSTRING<11> INT_STR(std::uint32_t value) { return decimal(value, false); }

void write_sint(std::int32_t width, TEXTREC& t, std::int32_t value) {
    if (INOUTRES != 0) return;
    const bool negative = value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    write_number(width, t, magnitude, negative);
}

void write_uint(std::int32_t width, TEXTREC& t, std::uint32_t value) {
    if (INOUTRES != 0) return;
    write_number(width, t, value, false);
}

void writeln_end_rest(TEXTREC& t) {
    if (!CHECKWRITE(t)) return;
    // The whole of LINEEND's space in one fixed copy when it fits; only its
    // length counts.
    if (t.BUFSIZE - t.BUFPOS >= static_cast<std::int32_t>(sizeof t.LINEEND.chars)) {
        std::memcpy(t.BUFPTR + t.BUFPOS, t.LINEEND.chars, sizeof t.LINEEND.chars);
        t.BUFPOS += t.LINEEND.length;
    } else {
        write_buffer(t, t.LINEEND.chars, t.LINEEND.length);
    }
    if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
}

void FLUSH(TEXTREC& t) {
    if (!CHECKWRITE(t)) return;
    t.INOUTFUNC(t);
}

}  // namespace console
