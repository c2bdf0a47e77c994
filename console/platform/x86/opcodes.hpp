// The opcode bytes of an x86 instruction, behind its prefixes: for the
// processor folders' own instructions (i386/traps.cpp).
#pragma once

#include <cstdint>

namespace console::platform {

struct OPCODE {
    std::uint8_t first, second, third;
};

// The first three bytes behind the prefixes; false when the instruction
// cannot be read or is nothing but prefixes.
bool opcode_at(std::uintptr_t address, OPCODE& opcode);

}  // namespace console::platform
