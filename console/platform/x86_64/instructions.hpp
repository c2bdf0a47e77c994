// What the systems' fault handlers need to know of an instruction's bytes.
#pragma once

#include <cstdint>

namespace console::platform {

// The longest instruction there is.
inline constexpr std::uintptr_t MAX_INSTRUCTION_BYTES = 15;

// The address lies among the bytes of the instruction at ip: an access
// there faulted in fetching the instruction itself.
constexpr bool in_instruction(std::uintptr_t address, std::uintptr_t ip) {
    return address >= ip && address - ip < MAX_INSTRUCTION_BYTES;
}

// The instruction at the address needs privilege (hlt, cli, in, out, rdmsr,
// mov to a control register, ...); false when its bytes cannot be read. For
// a system that does not say which fault a privileged instruction made.
bool is_privileged(std::uintptr_t address);

}  // namespace console::platform
