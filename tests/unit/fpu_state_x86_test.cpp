// The floating-point reset on x86: the x87 control word back to what it was
// when saved, the x87 status cleared; the SSE control register back to what
// it was, without its exception flags, only where the probe found SSE, and
// left alone elsewhere.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/platform.hpp"

namespace {

namespace platform = console::platform;

std::uint16_t control_word() {
    std::uint16_t value;
    asm volatile("fnstcw %0" : "=m"(value));
    return value;
}

std::uint16_t status_word() {
    std::uint16_t value;
    asm volatile("fnstsw %0" : "=m"(value));
    return value;
}

void set_control_word(std::uint16_t value) { asm volatile("fldcw %0" : : "m"(value)); }

std::uint32_t mxcsr() {
    std::uint32_t value;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}

void set_mxcsr(std::uint32_t value) { asm volatile("ldmxcsr %0" : : "m"(value)); }

constexpr std::uint16_t X87_DIVIDE_BY_ZERO_MASK = 1 << 2;   // ZM
constexpr std::uint16_t X87_DIVIDE_BY_ZERO_FLAG = 1 << 2;   // ZE
constexpr std::uint16_t X87_ROUND_TOWARD_ZERO = 3 << 10;    // RC
constexpr std::uint32_t SSE_DIVIDE_BY_ZERO_MASK = 1 << 9;   // ZM
constexpr std::uint32_t SSE_DIVIDE_BY_ZERO_FLAG = 1 << 2;   // ZE
constexpr std::uint32_t SSE_ROUND_TOWARD_ZERO = 3 << 13;    // RC
constexpr std::uint32_t SSE_FLAGS = 0x3F;

// long double is the x87 unit's own, on both processors.
volatile long double one = 1.0L;
volatile long double zero = 0.0L;
volatile long double result;

bool has_sse() { return __builtin_cpu_supports("sse"); }

class FpuState : public ::testing::TestWithParam<bool> {};

// Saved with the division by zero unmasked; the reset undoes another
// rounding, every exception masked again, and a flag raised in each unit.
TEST_P(FpuState, ResetGivesBackTheSavedControlAndClearsTheStatus) {
    const bool sse = GetParam();
    if (sse && !has_sse()) GTEST_SKIP() << "this processor has no SSE";
    const std::uint16_t control_before = control_word();
    const std::uint32_t mxcsr_before = has_sse() ? mxcsr() : 0;

    set_control_word(control_before & ~X87_DIVIDE_BY_ZERO_MASK);
    if (has_sse()) set_mxcsr(mxcsr_before & ~SSE_DIVIDE_BY_ZERO_MASK);
    platform::save_fpu_state(sse);
    set_control_word(control_before | X87_ROUND_TOWARD_ZERO);
    result = one / zero;
    const std::uint16_t status_raised = status_word();
    const std::uint32_t mxcsr_changed = mxcsr_before | SSE_ROUND_TOWARD_ZERO | SSE_DIVIDE_BY_ZERO_FLAG;
    if (has_sse()) set_mxcsr(mxcsr_changed);

    platform::reset_fpu(sse);
    const std::uint16_t control_after = control_word();
    const std::uint16_t status_after = status_word();
    const std::uint32_t mxcsr_after = has_sse() ? mxcsr() : 0;
    // The process's own state again before anything else runs.
    set_control_word(control_before);
    if (has_sse()) set_mxcsr(mxcsr_before);
    platform::save_fpu_state(has_sse());

    ASSERT_EQ(status_raised & X87_DIVIDE_BY_ZERO_FLAG, X87_DIVIDE_BY_ZERO_FLAG);
    EXPECT_EQ(control_after, control_before & ~X87_DIVIDE_BY_ZERO_MASK);
    EXPECT_EQ(status_after, 0);
    if (sse) {
        EXPECT_EQ(mxcsr_after, mxcsr_before & ~SSE_DIVIDE_BY_ZERO_MASK & ~SSE_FLAGS);
    } else if (has_sse()) {
        EXPECT_EQ(mxcsr_after, mxcsr_changed);
    }
}

INSTANTIATE_TEST_SUITE_P(Fpu, FpuState, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "with_sse" : "without_sse");
                         });

}  // namespace
