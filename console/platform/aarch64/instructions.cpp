// What the word of a faulting instruction says: an instruction that needs
// privilege. A prefetch (prfm) never faults on AArch64, whatever its address:
// no fault is ever one.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

namespace {

// Every instruction is one aligned 32-bit word.
constexpr std::uintptr_t MAX_INSTRUCTION_BYTES = 4;

struct PATTERN {
    std::uint32_t mask;
    std::uint32_t bits;
};

// The system instruction class: mrs, msr, sys, sysl and msr of a
// processor state field. Its op1 field names the lowest exception level that
// may run it: 3 is user code.
constexpr PATTERN SYSTEM = {0xFFC00000, 0xD5000000};
constexpr std::uint32_t OP0_MASK = 0x00180000;
constexpr std::uint32_t OP1_MASK = 0x00070000;
constexpr std::uint32_t OP1_USER = 0x00030000;
// Among the op0 = 0 group, CRn = 4 is an msr of a processor state field;
// the rest are hints and barriers, which anyone may run.
constexpr PATTERN STATE_FIELD = {0x0018F01F, 0x0000401F};
// The interrupt masks: msr daifset/daifclr and mrs/msr daif. Linux keeps
// them from user code.
constexpr PATTERN DAIF_FIELD = {0xFFFFF0DF, 0xD50340DF};
constexpr PATTERN DAIF_REGISTER = {0xFFDFFFE0, 0xD51B4220};

constexpr PATTERN ACROSS_LEVELS[] = {
    {0xFFE0001F, 0xD4000002},  // hvc
    {0xFFE0001F, 0xD4000003},  // smc
    {0xFFFFFFFF, 0xD69F03E0},  // eret
};

constexpr bool matches(std::uint32_t word, PATTERN p) { return (word & p.mask) == p.bits; }

constexpr bool needs_privilege(std::uint32_t word) {
    for (PATTERN p : ACROSS_LEVELS)
        if (matches(word, p)) return true;
    if (matches(word, DAIF_FIELD) || matches(word, DAIF_REGISTER)) return true;
    if (!matches(word, SYSTEM)) return false;
    if ((word & OP0_MASK) == 0 && !matches(word, STATE_FIELD)) return false;
    return (word & OP1_MASK) != OP1_USER;
}

static_assert(needs_privilege(0xD5381000));   // mrs x0, sctlr_el1
static_assert(!needs_privilege(0xD53BD040));  // mrs x0, tpidr_el0
static_assert(!needs_privilege(0xD503201F));  // nop

}  // namespace

bool is_prefetch(std::uintptr_t) { return false; }

bool in_instruction(std::uintptr_t address, std::uintptr_t ip) {
    return address >= ip && address - ip < MAX_INSTRUCTION_BYTES;
}

bool is_privileged(std::uintptr_t address) {
    std::uint32_t word;
    if (!read_memory(address, &word, sizeof word)) return false;
    return needs_privilege(word);
}

}  // namespace console::platform
