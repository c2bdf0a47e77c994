#include "console/read.hpp"

#include "console/decimal_token.hpp"
#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/val.hpp"

namespace console {

namespace {

inline bool exhausted(const TEXTREC& t) { return t.BUFPOS >= t.BUFEND; }

inline bool at_ctrlz_mark(const TEXTREC& t) {
    return CTRLZMARKSEOF && t.BUFPTR[t.BUFPOS] == CTRLZ;
}

// Takes count bytes at the read position; a buffer emptied by them is
// refilled at once, before anyone looks at the next byte.
inline void take(TEXTREC& t, std::int32_t count) {
    t.BUFPOS += count;
    if (exhausted(t)) t.INOUTFUNC(t);
}

// Any other token, taken by READNUMERIC and converted by val_sint. Out of
// line, so that the common token needs neither the token's room nor the
// registers kept for these calls.
[[gnu::noinline]] void read_general_token(TEXTREC& t, std::int32_t& value) {
    STR255 token;  // READNUMERIC takes at least the byte at the read position
    READNUMERIC(t, token, MAX_TOKEN);
    if (exhausted(t)) t.PRIVATE_ |= NUMBERENDEDBYEND;
    std::int32_t code;
    value = val_sint(token, code);
    if (code != 0) INOUTRES = CODE_INVALID_NUMBER;
}

}  // namespace

void FILEREADFUNC(TEXTREC& t) {
    t.BUFEND = DO_READ(t.HANDLE, t.BUFPTR, t.BUFSIZE);
    t.BUFPOS = 0;
}

bool refuse_input(const TEXTREC& t) {
    INOUTRES = t.MODE == FMOUTPUT || t.MODE == FMAPPEND ? CODE_NOT_OPEN_FOR_INPUT : CODE_NOT_OPEN;
    return false;
}

bool NEXTCHAR(TEXTREC& t, STR255& token, std::int32_t maximum) {
    if (exhausted(t) || at_ctrlz_mark(t)) return false;
    if (token.length < maximum) token.chars[token.length++] = t.BUFPTR[t.BUFPOS];
    take(t, 1);
    return true;
}

bool IGNORESPACES(TEXTREC& t) {
    if (exhausted(t) || at_ctrlz_mark(t)) return false;
    // Skipped bytes are not kept anywhere.
    while (is_separator(t.BUFPTR[t.BUFPOS])) {
        take(t, 1);
        if (exhausted(t) || at_ctrlz_mark(t)) return true;
    }
    return true;
}

void READNUMERIC(TEXTREC& t, STR255& token, std::int32_t maximum) {
    // As NEXTCHAR would take them byte by byte, but a run of the buffer at a
    // time: the first byte always, then up to the next separator, the
    // buffer's end or the token's limit.
    while (!exhausted(t) && !at_ctrlz_mark(t) && token.length < maximum) {
        const char* const bytes = t.BUFPTR;
        std::int32_t end = t.BUFPOS + (maximum - token.length);
        if (end > t.BUFEND) end = t.BUFEND;
        std::int32_t next = t.BUFPOS + 1;
        while (next < end && !is_separator(bytes[next])) ++next;
        token.append(bytes + t.BUFPOS, next - t.BUFPOS);
        take(t, next - t.BUFPOS);
        if (token.length >= maximum) return;
        if (!exhausted(t) && is_separator(t.BUFPTR[t.BUFPOS])) return;
    }
}

void read_sint(TEXTREC& t, std::int32_t& value) {
    value = 0;
    t.PRIVATE_ &= ~(INPUTENDED | NUMBERENDEDBYEND);
    if (!CHECKREAD(t)) return;
    // Most numbers start right at the read position.
    if (exhausted(t) || is_separator(t.BUFPTR[t.BUFPOS])) IGNORESPACES(t);
    if (exhausted(t) || at_ctrlz_mark(t)) {
        t.PRIVATE_ |= INPUTENDED;
        return;
    }
    if (!decimal_token(t, value)) read_general_token(t, value);
}

bool input_ended(const TEXTREC& t) { return (t.PRIVATE_ & INPUTENDED) != 0; }

void readln_end_rest(TEXTREC& t) {
    const bool checked = CHECKREAD(t);
    t.PRIVATE_ &= ~NUMBERENDEDBYEND;  // for this one call: later ones ask the OS again
    if (!checked) return;
    if (exhausted(t)) {
        if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
        return;
    }
    if (at_ctrlz_mark(t)) return;
    for (;;) {
        const char taken = t.BUFPTR[t.BUFPOS];
        if (taken == '\n') {
            // After a line end nothing waits for the next line.
            ++t.BUFPOS;
            return;
        }
        take(t, 1);
        if (exhausted(t)) {
            if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
            return;
        }
        if (at_ctrlz_mark(t)) return;
        if (taken == '\r') {
            if (t.BUFPTR[t.BUFPOS] == '\n') ++t.BUFPOS;
            return;
        }
    }
}

}  // namespace console
