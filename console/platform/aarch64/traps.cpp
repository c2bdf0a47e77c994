// What a protection fault is on AArch64, where Linux reports a privileged
// instruction as an undefined one and rarely as this: a privileged
// instruction, or an access the processor refused. No AArch64 instruction
// traps behind itself.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

FAULTKIND protection_fault_kind(std::uintptr_t ip, int) {
    return is_privileged(ip) ? FAULTKIND::PRIVILEGED_INSTRUCTION : FAULTKIND::ACCESS_VIOLATION;
}

std::uintptr_t faulting_instruction(FAULTKIND, std::uintptr_t ip) { return ip; }

}  // namespace console::platform
