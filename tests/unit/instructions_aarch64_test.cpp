// Which AArch64 instruction words need privilege, and that none is a
// prefetch that faults.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace {

namespace platform = console::platform;

struct WordCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::uint32_t word;
    bool privileged;
};

class InstructionWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(InstructionWord, Privilege) {
    const WordCase& c = GetParam();
    // The word lies in memory as data and the test passes on just its address without running it,
    // so eret or smc can stand here too. The std::uint32_t element gives the four-byte alignment
    // of a real A64 instruction.
    const std::uint32_t code[1] = {c.word};
    const auto address = reinterpret_cast<std::uintptr_t>(code);
    EXPECT_EQ(platform::is_privileged(address), c.privileged);
}

// In the system register rows, bits 18 to 16 mostly decide: 0 in 0xD5381000 (SCTLR_EL1) is
// privileged, 3 in 0xD53BD040 (TPIDR_EL0) is not. DAIF is the exception, with 3 there and still
// true: 0xD51B4220 differs from the unprivileged NZCV write 0xD51B4200 in bit 5 alone.
INSTANTIATE_TEST_SUITE_P(
    Instructions, InstructionWord,
    ::testing::Values(
        WordCase{"mrs_sctlr_el1", 0xD5381000, true},
        WordCase{"msr_sctlr_el1", 0xD5181000, true},
        WordCase{"mrs_midr_el1", 0xD5380000, true},
        WordCase{"mrs_hcr_el2", 0xD53C1100, true},
        WordCase{"msr_vbar_el3", 0xD51EC000, true},
        WordCase{"tlbi_vmalle1", 0xD508871F, true},
        WordCase{"ic_iallu", 0xD508751F, true},
        WordCase{"at_s1e1r", 0xD5087800, true},
        WordCase{"msr_pan_imm", 0xD500419F, true},
        WordCase{"msr_daifset", 0xD50342DF, true},
        WordCase{"msr_daifclr", 0xD50342FF, true},
        WordCase{"msr_daif_x0", 0xD51B4220, true},
        WordCase{"mrs_x3_daif", 0xD53B4223, true},
        WordCase{"hvc", 0xD4000002, true},
        WordCase{"smc", 0xD4000003, true},
        WordCase{"eret", 0xD69F03E0, true},
        WordCase{"mrs_tpidr_el0", 0xD53BD040, false},
        WordCase{"mrs_fpcr", 0xD53B4400, false},
        WordCase{"msr_nzcv", 0xD51B4200, false},
        WordCase{"mrs_cntvct_el0", 0xD53BE040, false},
        WordCase{"dc_civac", 0xD50B7E20, false},
        WordCase{"msr_ssbs_imm", 0xD503413F, false},
        WordCase{"nop", 0xD503201F, false},
        WordCase{"dsb_sy", 0xD5033F9F, false},
        WordCase{"svc", 0xD4000001, false},
        WordCase{"brk", 0xD4200000, false},
        WordCase{"udf", 0x00000000, false},
        WordCase{"prfm", 0xF9800000, false},
        WordCase{"ret", 0xD65F03C0, false}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

}  // namespace
