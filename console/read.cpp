#include "console/read.hpp"

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/val.hpp"

namespace console {

namespace {

inline bool exhausted(const TEXTREC& t) { return t.BUFPOS >= t.BUFEND; }

inline bool at_ctrlz_mark(const TEXTREC& t) {
    return CTRLZMARKSEOF && t.BUFPTR[t.BUFPOS] == CTRLZ;
}

// The byte at the read position ends a token or is skipped before one:
// blanks, line ends and every other control byte, compared unsigned.
inline bool is_separator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Takes count bytes at the read position; a buffer emptied by them is
// refilled at once, before anyone looks at the next byte.
inline void take(TEXTREC& t, std::int32_t count) {
    t.BUFPOS += count;
    if (exhausted(t)) t.INOUTFUNC(t);
}

}  // namespace

void FILEREADFUNC(TEXTREC& t) {
    t.BUFEND = DO_READ(t.HANDLE, t.BUFPTR, t.BUFSIZE);
    t.BUFPOS = 0;
}

bool CHECKREAD(TEXTREC& t) {
    if (INOUTRES != 0) return false;
    switch (t.MODE) {
        case FMINPUT:
            if (exhausted(t) && (t.PRIVATE_ & NUMBERENDEDBYEND) == 0) t.INOUTFUNC(t);
            return true;
        case FMOUTPUT:
        case FMAPPEND:
            INOUTRES = CODE_NOT_OPEN_FOR_INPUT;
            return false;
        default:
            INOUTRES = CODE_NOT_OPEN;
            return false;
    }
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
    STR255 token;
    if (IGNORESPACES(t)) READNUMERIC(t, token, MAX_TOKEN);
    if (token.length == 0) {
        t.PRIVATE_ |= INPUTENDED;
        return;
    }
    if (exhausted(t)) t.PRIVATE_ |= NUMBERENDEDBYEND;
    std::int32_t code;
    value = val_sint(token, code);
    if (code != 0) INOUTRES = CODE_INVALID_NUMBER;
}

bool input_ended(const TEXTREC& t) { return (t.PRIVATE_ & INPUTENDED) != 0; }

void readln_end(TEXTREC& t) {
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
