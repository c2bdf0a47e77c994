// The floating-point reset on AArch64: FPCR back to what it was when saved,
// FPSR's sticky exception flags cleared. (qemu keeps both registers, though
// it has no floating-point traps.)
#include <gtest/gtest.h>

#include <cstdint>

#include "console/platform.hpp"

namespace {

namespace platform = console::platform;

std::uint64_t fpcr() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

std::uint64_t fpsr() {
    std::uint64_t value;
    asm volatile("mrs %0, fpsr" : "=r"(value));
    return value;
}

void set_fpcr(std::uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value)); }

constexpr std::uint64_t ROUND_TOWARD_ZERO = std::uint64_t{3} << 22;  // RMode
constexpr std::uint64_t FLUSH_TO_ZERO = std::uint64_t{1} << 24;      // FZ
constexpr std::uint64_t DIVIDE_BY_ZERO_FLAG = 1 << 1;                // DZC
constexpr std::uint64_t INEXACT_FLAG = 1 << 4;                       // IXC

volatile double one = 1.0;
volatile double zero = 0.0;
volatile double three = 3.0;
volatile double result;

TEST(FpuState, ResetGivesBackTheSavedControlAndClearsTheFlags) {
    const std::uint64_t saved = fpcr();
    platform::save_fpu_state(false);
    set_fpcr(saved | ROUND_TOWARD_ZERO | FLUSH_TO_ZERO);
    result = one / zero;
    result = one / three;
    ASSERT_EQ(fpcr(), saved | ROUND_TOWARD_ZERO | FLUSH_TO_ZERO);
    ASSERT_EQ(fpsr() & (DIVIDE_BY_ZERO_FLAG | INEXACT_FLAG), DIVIDE_BY_ZERO_FLAG | INEXACT_FLAG);

    platform::reset_fpu(false);
    EXPECT_EQ(fpcr(), saved);
    EXPECT_EQ(fpsr(), 0u);
}

// What is saved is the control as it was then, not the processor's default.
TEST(FpuState, ResetGivesBackAControlOtherThanTheDefault) {
    const std::uint64_t before = fpcr();
    set_fpcr(before | ROUND_TOWARD_ZERO);
    platform::save_fpu_state(false);
    set_fpcr(before);
    platform::reset_fpu(false);
    EXPECT_EQ(fpcr(), before | ROUND_TOWARD_ZERO);
    set_fpcr(before);
    platform::save_fpu_state(false);
}

}  // namespace
