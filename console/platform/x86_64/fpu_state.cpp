// The x87 control word and the SSE control register as the process started,
// and the reset to them after a floating-point fault.
#include <cstdint>

#include "console/platform.hpp"

namespace console::platform {

namespace {

// The processor's own defaults: all exceptions masked, round to nearest.
std::uint16_t startup_control_word = 0x037F;
std::uint32_t startup_mxcsr = 0x1F80;

constexpr std::uint32_t MXCSR_STATUS_FLAGS = 0x3F;

}  // namespace

void save_fpu_state() {
    std::uint16_t control_word;
    std::uint32_t mxcsr;
    asm volatile("fnstcw %0" : "=m"(control_word));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    startup_control_word = control_word;
    startup_mxcsr = mxcsr & ~MXCSR_STATUS_FLAGS;
}

void reset_fpu() {
    std::uint16_t control_word = startup_control_word;
    std::uint32_t mxcsr = startup_mxcsr;
    asm volatile("fninit");
    asm volatile("fldcw %0" : : "m"(control_word));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

}  // namespace console::platform
