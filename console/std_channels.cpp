#include "console/std_channels.hpp"

#include <cstring>

#include "console/inoutres.hpp"
#include "console/os_calls.hpp"
#include "console/platform.hpp"
#include "console/read.hpp"
#include "console/write.hpp"

namespace console {

TEXTREC INPUT;
TEXTREC OUTPUT;
TEXTREC ERROUTPUT;
TEXTREC STDOUT;
TEXTREC STDERR;

OSHANDLE STDINPUTHANDLE = 0;
OSHANDLE STDOUTPUTHANDLE = 0;
OSHANDLE STDERRORHANDLE = 0;

// Opening by name is never asked for; refuse it as a channel that is not open.
void FILEOPENFUNC(TEXTREC&) { INOUTRES = CODE_NOT_OPEN; }
// The handles end with the process; closing only marks the channel closed.
void FILECLOSEFUNC(TEXTREC& t) { t.MODE = FMCLOSED; }

void ASSIGN(TEXTREC& t, const COUNTEDSTRING<255>& name) {
    t = TEXTREC{};
    t.HANDLE = UNUSEDHANDLE;
    t.MODE = FMCLOSED;
    t.BUFSIZE = TEXTRECBUFSIZE;
    t.BUFPTR = t.BUFFER;
    t.OPENFUNC = FILEOPENFUNC;  // never called: no channel is opened by name
    switch (DEFAULTTEXTLINEBREAKSTYLE) {
        case TTEXTLINEBREAKSTYLE::TLBSLF: t.LINEEND.append("\n"); break;
        case TTEXTLINEBREAKSTYLE::TLBSCRLF: t.LINEEND.append("\r\n"); break;
        case TTEXTLINEBREAKSTYLE::TLBSCR: t.LINEEND.append("\r"); break;
    }
    std::memcpy(t.NAME, name.chars, name.length);
}

void OPENSTDIO(TEXTREC& t, std::int32_t mode, OSHANDLE handle) {
    ASSIGN(t, COUNTEDSTRING<255>{});
    t.HANDLE = handle;
    t.MODE = mode;
    t.CLOSEFUNC = FILECLOSEFUNC;  // never called: the standard channels stay open to the exit
    if (mode == FMINPUT) {
        t.INOUTFUNC = FILEREADFUNC;  // and no FLUSHFUNC: readln_end's flush hook stays unused
    } else if (mode == FMOUTPUT) {
        t.INOUTFUNC = FILEWRITEFUNC;
        if (DO_ISDEVICE(handle)) t.FLUSHFUNC = FILEWRITEFUNC;
    }
}

void SYSINITSTDIO() {
    STDINPUTHANDLE = platform::std_handle(platform::STDSTREAM::INPUT);
    STDOUTPUTHANDLE = platform::std_handle(platform::STDSTREAM::OUTPUT);
    STDERRORHANDLE = platform::std_handle(platform::STDSTREAM::ERROR);
    OPENSTDIO(INPUT, FMINPUT, STDINPUTHANDLE);
    OPENSTDIO(OUTPUT, FMOUTPUT, STDOUTPUTHANDLE);
    OPENSTDIO(ERROUTPUT, FMOUTPUT, STDERRORHANDLE);
    OPENSTDIO(STDOUT, FMOUTPUT, STDOUTPUTHANDLE);
    OPENSTDIO(STDERR, FMOUTPUT, STDERRORHANDLE);
}

}  // namespace console
