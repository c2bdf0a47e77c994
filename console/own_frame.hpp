// The attribute of a routine whose meaning is its place in the chain of
// frames: it takes its caller's return address or frame record, or the frame
// walk needs its call to be one. Link-time optimisation sees every unit at
// once and would otherwise inline such a routine into its caller in another
// unit, or clone it, and the frame it takes would be one level off.
#pragma once

#if defined(__clang__)
// clang knows no noipa; it clones no routine, and noinline keeps the call.
#define OWN_FRAME gnu::noinline
#else
#define OWN_FRAME gnu::noinline, gnu::noipa
#endif
