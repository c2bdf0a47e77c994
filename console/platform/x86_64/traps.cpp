// What a protection fault is in 64-bit x86 code, where INTO and BOUND do
// not exist: a privileged instruction, or an access the processor refused.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

FAULTKIND protection_fault_kind(std::uintptr_t ip, int) {
    return is_privileged(ip) ? FAULTKIND::PRIVILEGED_INSTRUCTION : FAULTKIND::ACCESS_VIOLATION;
}

// Every fault of 64-bit code reports its own instruction.
std::uintptr_t faulting_instruction(FAULTKIND, std::uintptr_t ip) { return ip; }

}  // namespace console::platform
