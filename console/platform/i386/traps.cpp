// The two instructions that only 32-bit x86 code has, and that stop on a
// condition of their operands: BOUND (62 /r, a fault) when its index lies
// outside the bounds, and INTO (CE, a trap) when the overflow flag is set.
// A system that reports them only as protection faults leaves their bytes to
// tell them apart from a privileged instruction and from each other.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/x86/opcodes.hpp"

namespace console::platform {

namespace {

constexpr std::uint8_t BOUND = 0x62;
constexpr std::uint8_t INTO = 0xCE;

// The processor's exception numbers.
constexpr int OVERFLOW_TRAP = 4;
constexpr int BOUND_RANGE_EXCEEDED = 5;
constexpr int GENERAL_PROTECTION = 13;

// A trap reports the address behind its instruction: INTO is one byte, and
// its overflow check is all it does.
bool follows_into(std::uintptr_t ip) {
    std::uint8_t before = 0;
    return ip != 0 && read_memory(ip - 1, &before, 1) && before == INTO;
}

// DIV or IDIV (F6 or F7 with 6 or 7 in the ModRM byte's middle field).
bool is_division(std::uintptr_t ip) {
    OPCODE op;
    if (!opcode_at(ip, op) || (op.first != 0xF6 && op.first != 0xF7)) return false;
    const int operation = (op.second >> 3) & 7;
    return operation == 6 || operation == 7;
}

}  // namespace

FAULTKIND protection_fault_kind(std::uintptr_t ip, int trap_number) {
    // Where the system names the exception, the bytes are not guessed at: a
    // byte CE may end the instruction before any instruction, and an INTO
    // may stand before a privileged one.
    if (trap_number == OVERFLOW_TRAP) return FAULTKIND::INTEGER_OVERFLOW;
    if (trap_number == BOUND_RANGE_EXCEEDED) return FAULTKIND::ARRAY_BOUNDS_EXCEEDED;
    if (is_privileged(ip)) return FAULTKIND::PRIVILEGED_INSTRUCTION;
    if (trap_number == GENERAL_PROTECTION) return FAULTKIND::ACCESS_VIOLATION;
    OPCODE op;
    // A BOUND whose operand is a register is no instruction at all.
    if (opcode_at(ip, op) && op.first == BOUND && op.second < 0xC0) return FAULTKIND::ARRAY_BOUNDS_EXCEEDED;
    if (follows_into(ip)) return FAULTKIND::INTEGER_OVERFLOW;
    return FAULTKIND::ACCESS_VIOLATION;
}

// The report names the INTO itself, the instruction that stopped: its line,
// and the address a reader finds in a disassembly of the routine. Windows
// gives the same kind for a division whose quotient does not fit, a fault
// reported at the division itself: a byte CE that merely ends the
// instruction before it (mov %ecx,%esi is 89 CE) is no INTO then.
std::uintptr_t faulting_instruction(FAULTKIND kind, std::uintptr_t ip) {
    if (kind != FAULTKIND::INTEGER_OVERFLOW || is_division(ip)) return ip;
    return follows_into(ip) ? ip - 1 : ip;
}

}  // namespace console::platform
