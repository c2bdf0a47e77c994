// What the systems' fault handlers need to know of an instruction's bytes.
#pragma once

#include <cstdint>

namespace console::platform {

// Every instruction is one aligned 32-bit word.
inline constexpr std::uintptr_t MAX_INSTRUCTION_BYTES = 4;

// The address lies among the bytes of the instruction at ip: an access
// there faulted in fetching the instruction itself.
constexpr bool in_instruction(std::uintptr_t address, std::uintptr_t ip) {
    return address >= ip && address - ip < MAX_INSTRUCTION_BYTES;
}

// The instruction at the address needs privilege: a system register,
// system operation or processor state field of exception level 1 and above,
// the interrupt masks, or a call or return across exception levels (hvc,
// smc, eret); false when its bytes cannot be read. Linux reports each as an
// undefined instruction (ILL_ILLOPN) would be: only its bytes tell.
bool is_privileged(std::uintptr_t address);

}  // namespace console::platform
