#include "console/read.hpp"

#include "console/inoutres.hpp"
#include "console/os_linux.hpp"
#include "console/val.hpp"

namespace console {

namespace {

bool last_read_found_end = false;

inline bool exhausted(const TEXTREC& t) { return t.BUFPOS >= t.BUFEND; }

inline bool at_ctrlz_mark(const TEXTREC& t) {
    return CTRLZMARKSEOF && t.BUFPTR[t.BUFPOS] == CTRLZ;
}

// The byte at the read position ends a token or is skipped before one:
// blanks, line ends and every other control byte, compared unsigned.
inline bool is_separator(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

void FILEREADFUNC(TEXTREC& t) {
    t.BUFEND = DO_READ(t.HANDLE, t.BUFPTR, t.BUFSIZE);
    t.BUFPOS = 0;
}

bool CHECKREAD(TEXTREC& t) {
    if (INOUTRES != 0) return false;
    switch (t.MODE) {
        case FMINPUT:
            if (exhausted(t)) t.INOUTFUNC(t);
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
    ++t.BUFPOS;
    if (exhausted(t)) t.INOUTFUNC(t);
    return true;
}

bool IGNORESPACES(TEXTREC& t) {
    if (exhausted(t) || at_ctrlz_mark(t)) return false;
    STR255 scratch;
    while (is_separator(t.BUFPTR[t.BUFPOS])) {
        // Skipped bytes are not kept: the scratch token takes none of them.
        if (!NEXTCHAR(t, scratch, 0)) return false;
        if (exhausted(t) || at_ctrlz_mark(t)) return true;
    }
    return true;
}

void READNUMERIC(TEXTREC& t, STR255& token, std::int32_t maximum) {
    // Byte by byte as NEXTCHAR takes them, a run of the buffer at a time: the
    // first byte always, then up to the next separator, the buffer's end or
    // the token's limit; a refill right after the buffer's last byte.
    while (!exhausted(t) && !at_ctrlz_mark(t) && token.length < maximum) {
        const char* const bytes = t.BUFPTR;
        std::int32_t end = t.BUFPOS + (maximum - token.length);
        if (end > t.BUFEND) end = t.BUFEND;
        std::int32_t next = t.BUFPOS + 1;
        while (next < end && !is_separator(bytes[next])) ++next;
        token.append(bytes + t.BUFPOS, next - t.BUFPOS);
        t.BUFPOS = next;
        if (exhausted(t)) t.INOUTFUNC(t);
        if (token.length >= maximum) return;
        if (!exhausted(t) && is_separator(t.BUFPTR[t.BUFPOS])) return;
    }
}

void read_sint(TEXTREC& t, std::int32_t& value) {
    value = 0;
    last_read_found_end = false;
    if (!CHECKREAD(t)) return;
    STR255 token;
    if (IGNORESPACES(t) && !exhausted(t) && !at_ctrlz_mark(t)) READNUMERIC(t, token, MAX_TOKEN);
    if (token.length == 0) {
        last_read_found_end = true;
        return;
    }
    std::int32_t code;
    value = val_sint(token, code);
    if (code != 0) INOUTRES = CODE_INVALID_NUMBER;
}

bool input_ended() { return last_read_found_end; }

void readln_end(TEXTREC& t) {
    if (!CHECKREAD(t)) return;
    if (exhausted(t)) {
        if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
        return;
    }
    if (at_ctrlz_mark(t)) return;
    for (;;) {
        const char taken = t.BUFPTR[t.BUFPOS++];
        if (taken == '\n') return;
        if (exhausted(t)) {
            t.INOUTFUNC(t);
            if (exhausted(t)) {
                if (t.FLUSHFUNC != nullptr) t.FLUSHFUNC(t);
                return;
            }
        }
        if (at_ctrlz_mark(t)) return;
        if (taken == '\r') {
            if (t.BUFPTR[t.BUFPOS] == '\n') ++t.BUFPOS;
            return;
        }
    }
}

}  // namespace console
