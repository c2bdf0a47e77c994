// What the bytes of a faulting instruction say: a prefetch, or an
// instruction that needs privilege. The same tables serve 32-bit and 64-bit
// code: the prefixes, the prefetches and the privileged instructions are
// encoded alike in both.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/x86/opcodes.hpp"

namespace console::platform {

namespace {

// The longest instruction there is.
constexpr std::uintptr_t MAX_INSTRUCTION_BYTES = 15;

constexpr std::uint8_t PREFIXES[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                     0x66, 0x67, 0xF0, 0xF2, 0xF3};
// An instruction holds at least its opcode byte, so at most this many
// prefixes; the bytes read are those and the two opcode bytes behind them.
constexpr int MAX_PREFIXES = static_cast<int>(MAX_INSTRUCTION_BYTES) - 1;
constexpr int INSTRUCTION_BYTES = MAX_PREFIXES + 2;

bool is_prefix(std::uint8_t byte) {
    for (std::uint8_t p : PREFIXES)
        if (p == byte) return true;
    return false;
}

// The reg field of a ModRM byte.
int reg_of(std::uint8_t modrm) { return (modrm >> 3) & 7; }

}  // namespace

bool opcode_at(std::uintptr_t address, OPCODE& opcode) {
    std::uint8_t bytes[INSTRUCTION_BYTES];
    if (!read_memory(address, bytes, sizeof bytes)) return false;
    int i = 0;
    while (i < MAX_PREFIXES && is_prefix(bytes[i])) ++i;
    if (is_prefix(bytes[i])) return false;  // more prefixes than an instruction can hold
    opcode.first = bytes[i];
    opcode.second = bytes[i + 1];
    opcode.third = i + 2 < INSTRUCTION_BYTES ? bytes[i + 2] : 0;
    return true;
}

bool is_prefetch(std::uintptr_t address) {
    OPCODE op;
    if (!opcode_at(address, op)) return false;
    return op.first == 0x0F && (op.second == 0x0D || op.second == 0x18);
}

bool in_instruction(std::uintptr_t address, std::uintptr_t ip) {
    return address >= ip && address - ip < MAX_INSTRUCTION_BYTES;
}

bool is_privileged(std::uintptr_t address) {
    OPCODE op;
    if (!opcode_at(address, op)) return false;
    switch (op.first) {
        case 0xF4:                                   // hlt
        case 0xFA: case 0xFB:                        // cli, sti
        case 0xE4: case 0xE5: case 0xE6: case 0xE7:  // in, out with an immediate port
        case 0xEC: case 0xED: case 0xEE: case 0xEF:  // in, out through dx
        case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // ins, outs
            return true;
        case 0x0F:
            switch (op.second) {
                case 0x06:                                   // clts
                case 0x07:                                   // sysret
                case 0x08: case 0x09:                        // invd, wbinvd
                case 0x20: case 0x21: case 0x22: case 0x23:  // mov to or from control and debug registers
                case 0x30: case 0x32:                        // wrmsr, rdmsr
                case 0x35:                                   // sysexit
                    return true;
                case 0x00:  // lldt, ltr
                    return reg_of(op.third) == 2 || reg_of(op.third) == 3;
                case 0x01: {  // lgdt, lidt, lmsw, invlpg, swapgs, xsetbv
                    const int reg = reg_of(op.third);
                    const bool memory_operand = op.third < 0xC0;
                    return reg == 6 || (memory_operand && (reg == 2 || reg == 3 || reg == 7)) ||
                           op.third == 0xF8 || op.third == 0xD1;
                }
                default: return false;
            }
        default: return false;
    }
}

}  // namespace console::platform
