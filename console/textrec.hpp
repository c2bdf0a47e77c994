// The record of one text channel and the small types around it.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/platform.hpp"

namespace console {

// A length byte and up to Max 8-bit characters: the form of line ends,
// number texts and backtrace lines. Never grows, never allocates.
template <unsigned Max>
struct COUNTEDSTRING {
    static_assert(Max <= 255, "the length must fit its byte");
    std::uint8_t length = 0;
    char chars[Max];  // only the first length count: a new string costs no clearing

    // Appends what fits; a longer text is cut at Max.
    void append(const char* text, int count) {
        if (count > static_cast<int>(Max) - length) count = static_cast<int>(Max) - length;
        if (count <= 0) return;
        std::memcpy(chars + length, text, static_cast<std::size_t>(count));
        length = static_cast<std::uint8_t>(length + count);
    }
    template <unsigned M>
    void append(const COUNTEDSTRING<M>& text) { append(text.chars, text.length); }
    void append(const char* text) {
        while (*text != '\0' && length < Max) chars[length++] = *text++;
    }
};

using STR255 = COUNTEDSTRING<255>;
using TLINEENDSTR = COUNTEDSTRING<3>;

inline constexpr std::int32_t TEXTRECBUFSIZE = 256;
inline constexpr int TEXTRECNAMELENGTH = 256;
// A handle is pointer-sized: a Windows handle is.
using OSHANDLE = platform::OSHANDLE;
inline constexpr OSHANDLE UNUSEDHANDLE = ~OSHANDLE{0};

// Channel modes. Only FMOUTPUT counts as open for output.
inline constexpr std::int32_t FMCLOSED = 0xD7B0;
inline constexpr std::int32_t FMINPUT = 0xD7B1;
inline constexpr std::int32_t FMOUTPUT = 0xD7B2;
inline constexpr std::int32_t FMINOUT = 0xD7B3;
inline constexpr std::int32_t FMAPPEND = 0xD7B4;

enum class TTEXTLINEBREAKSTYLE : std::uint8_t { TLBSLF = 0, TLBSCRLF = 1, TLBSCR = 2 };
inline constexpr TTEXTLINEBREAKSTYLE DEFAULTTEXTLINEBREAKSTYLE = TTEXTLINEBREAKSTYLE::TLBSCRLF;

struct TEXTREC;
// A channel function reports failure only through INOUTRES.
using CHANNELFUNC = void (*)(TEXTREC&);
using TEXTBUF = char[TEXTRECBUFSIZE];

struct TEXTREC {
    OSHANDLE HANDLE;
    std::int32_t MODE;
    std::int32_t BUFSIZE;
    std::int32_t PRIVATE_;  // the channel layer's own: read.hpp's flags on an input channel
    std::int32_t BUFPOS;    // output: bytes waiting; input: next unread byte
    std::int32_t BUFEND;    // input: valid bytes from the last refill
    char* BUFPTR;           // always this record's own BUFFER
    CHANNELFUNC OPENFUNC;
    CHANNELFUNC INOUTFUNC;
    CHANNELFUNC FLUSHFUNC;  // set only on an output channel to a character device
    CHANNELFUNC CLOSEFUNC;
    std::uint8_t USERDATA[32];
    char NAME[TEXTRECNAMELENGTH];
    TLINEENDSTR LINEEND;
    TEXTBUF BUFFER;
};

}  // namespace console
