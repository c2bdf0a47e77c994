// The floating-point control register as the process started, and the reset
// to it after a floating-point fault, with the status register's sticky
// exception flags cleared.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

namespace {

// The processor's own default: no exception traps, round to nearest.
std::uint64_t startup_fpcr = 0;

}  // namespace

// AArch64 has no SSE, and nothing to probe for.
const std::uintptr_t SSE_PROBE_BYTES = 0;
void probe_sse() {}

void save_fpu_state(bool) {
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    startup_fpcr = fpcr;
}

void reset_fpu(bool) {
    const std::uint64_t fpcr = startup_fpcr;
    const std::uint64_t fpsr = 0;
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
    asm volatile("msr fpsr, %0" : : "r"(fpsr));
}

}  // namespace console::platform
