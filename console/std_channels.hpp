// The five standard channels and the three standard handles.
#pragma once

#include <cstdint>

#include "console/textrec.hpp"

namespace console {

extern TEXTREC INPUT;
extern TEXTREC OUTPUT;     // the dialogue's output
extern TEXTREC ERROUTPUT;  // flushed at the end, written by nobody
extern TEXTREC STDOUT;     // the error report
extern TEXTREC STDERR;     // flushed at the end, written by nobody

extern OSHANDLE STDINPUTHANDLE;
extern OSHANDLE STDOUTPUTHANDLE;
extern OSHANDLE STDERRORHANDLE;

inline TEXTREC& get_input() { return INPUT; }
inline TEXTREC& get_output() { return OUTPUT; }

// Resets the record to a closed channel with the given name.
void ASSIGN(TEXTREC& t, const COUNTEDSTRING<255>& name);
// Opens a standard channel on a handle; the device test is made here, once.
void OPENSTDIO(TEXTREC& t, std::int32_t mode, OSHANDLE handle);
// Fetches the standard handles and opens the five standard channels.
void SYSINITSTDIO();

// Set on every channel; this system opens nothing by name and closes nothing.
void FILEOPENFUNC(TEXTREC& t);
void FILECLOSEFUNC(TEXTREC& t);

}  // namespace console
