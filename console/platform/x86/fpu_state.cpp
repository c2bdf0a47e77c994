// The x87 control word and, where the processor has SSE, the SSE control
// register as the process started, and the reset to them after a
// floating-point fault. Both x86 processors have the x87 unit: 32-bit code
// does its double arithmetic there, and x86-64 code may still use it.
#include <cstdint>

#include "console/platform.hpp"

namespace console::platform {

namespace {

// The processor's own defaults: all exceptions masked, round to nearest.
std::uint16_t startup_control_word = 0x037F;
std::uint32_t startup_mxcsr = 0x1F80;

constexpr std::uint32_t MXCSR_STATUS_FLAGS = 0x3F;

}  // namespace

void save_fpu_state(bool sse) {
    std::uint16_t control_word;
    asm volatile("fnstcw %0" : "=m"(control_word));
    startup_control_word = control_word;
    if (sse) {
        std::uint32_t mxcsr;
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
        startup_mxcsr = mxcsr & ~MXCSR_STATUS_FLAGS;
    }
}

// fninit clears the status word, pending exceptions with it, and empties the
// register stack; the control word then goes back to the one saved.
void reset_fpu(bool sse) {
    std::uint16_t control_word = startup_control_word;
    asm volatile("fninit");
    asm volatile("fldcw %0" : : "m"(control_word));
    if (sse) {
        std::uint32_t mxcsr = startup_mxcsr;
        asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    }
}

}  // namespace console::platform
