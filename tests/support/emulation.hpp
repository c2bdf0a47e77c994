// Programs under test built for another processor than the tests' own (the
// AArch64 build, the Linux and Windows builds for 32-bit x86), and whether
// they run under qemu-user, which the runner that CIJFERMENGER_RUNNER names
// starts them with (scripts/qemu-run; tests/arm64, tests/i386).
#pragma once

#include <string>

namespace testsupport {

enum class Processor { X86_64, I386, AARCH64 };

// The processor that the program or the fault program that the environment
// names is for, read from its ELF or PE header; the tests' own when the
// environment names none. A test that cannot apply to that processor skips
// itself, with its reason.
Processor program_processor();

// The programs under test run under qemu-user: an AArch64 program on any
// other processor, a 32-bit x86 program of Linux unless the kernel runs it
// (CIJFERMENGER_I386_NATIVE=1) and no processor is asked for (QEMU_I386_CPU).
// A test that watches the process from outside, or needs what qemu-user
// leaves out, skips itself, with its reason.
bool runs_under_qemu();

// The processor that qemu-i386 runs the programs on (QEMU_I386_CPU, as
// scripts/qemu-run takes it), "" when they do not run under qemu-i386 or on
// its default one.
std::string qemu_i386_cpu();

// The program or the fault program that the environment names is an ELF
// program for another processor than the test's own (AArch64, or 32-bit x86
// whichever way it runs): it starts through the runner (runner.hpp).
bool runs_foreign_program();

// The reason of a test that watches the program's system calls from outside:
// under qemu-user those are the emulator's own.
inline constexpr const char* SYSTEM_CALLS_ARE_THE_EMULATORS =
    "under qemu-user the process's system calls are the emulator's own";

}  // namespace testsupport
