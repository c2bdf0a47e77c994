// Programs under test built for another processor (the AArch64 build), which
// the tests start through the emulator that CIJFERMENGER_RUNNER names
// (scripts/qemu-run, tests/arm64).
#pragma once

namespace testsupport {

// The program or the fault program that the environment names is an ELF
// program for another processor than the test's own: a test that cannot
// apply under emulation, or to that processor, skips itself, with its reason.
bool runs_emulated_program();

// The reason of a test that watches the program's system calls from outside:
// under qemu-user those are the emulator's own.
inline constexpr const char* SYSTEM_CALLS_ARE_THE_EMULATORS =
    "under qemu-user the process's system calls are the emulator's own";

}  // namespace testsupport
