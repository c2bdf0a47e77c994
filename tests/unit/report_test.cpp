// Pieces of the error report and the fault filter that work on plain values:
// routine names, hexadecimal addresses, and the instruction bytes at a fault.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/platform/x86_64/instructions.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/line_info.hpp"
#include "console/report/report.hpp"
#include "console/report/routine_name.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// --- Located lines ------------------------------------------------------------

struct ShapeCase {
    const char* name;
    const char* routine;
    const char* source;
    std::int32_t line;
    const char* text;  // behind "  $" and the 8 digits
};

class LocatedLine : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LocatedLine, ShapeFollowsWhatIsKnown) {
    const ShapeCase& c = GetParam();
    LINEINFO info;
    info.routine.append(c.routine);
    info.source.append(c.source);
    info.line = c.line;
    // An address outside the image, printed in full and the same on every run.
    void* const address = reinterpret_cast<void*>(std::uintptr_t{0x1234ABCD});
    const STR255 line = located_line(address, info);
    EXPECT_EQ(std::string(line.chars, line.length), std::string("  $1234ABCD") + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LocatedLine,
    ::testing::Values(
        ShapeCase{"all_known", "main", "scrambler/Cijfermenger.cpp", 46,
                  "  main,  line 46 of scrambler/Cijfermenger.cpp"},
        ShapeCase{"line_zero", "main", "scrambler/Cijfermenger.cpp", 0,
                  "  main,  of scrambler/Cijfermenger.cpp"},
        ShapeCase{"routine_only", "main", "", 12, "  main"},
        ShapeCase{"source_and_line", "", "a.cpp", 7, " line 7 of a.cpp"},
        ShapeCase{"source_only", "", "a.cpp", 0, " of a.cpp"},
        ShapeCase{"nothing_known", "", "", 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocatedLine, LongerThan255IsCut) {
    LINEINFO info;
    info.routine.append(std::string(200, 'r').c_str());
    info.source.append(std::string(200, 's').c_str());
    info.line = 1;
    const STR255 line = located_line(nullptr, info);
    const std::string text(line.chars, line.length);
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 14), "  $00000000  r");
    EXPECT_EQ(text.back(), 's');
}

// --- Routine names ------------------------------------------------------------

struct NameCase {
    const char* name;
    const char* recorded;
    const char* routine;
};

class RoutineName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RoutineName, AsTheSourceSpellsIt) {
    const NameCase& c = GetParam();
    STR255 name;
    name.append("left over");
    routine_name(c.recorded, name);
    EXPECT_EQ(std::string(name.chars, name.length), c.routine);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RoutineName,
    ::testing::Values(
        NameCase{"program_main", "_ZN7program4mainEv", "main"},
        NameCase{"start_program", "_ZN7console13start_programEv", "start_program"},
        NameCase{"plain_c_name", "main", "main"},
        NameCase{"plain_name_with_underscores", "__libc_start_call_main", "__libc_start_call_main"},
        NameCase{"global_function", "_Z4stepi", "step"},
        NameCase{"static_function", "_ZL6helperv", "helper"},
        NameCase{"anonymous_namespace", "_ZN12_GLOBAL__N_14stepEv", "step"},
        NameCase{"const_member", "_ZNK7console3Foo3getEv", "get"},
        NameCase{"cold_part", "_ZN7program4mainEv.cold", "main"},
        NameCase{"template_function",
                 "_ZN7console12write_stringILj255EEEviRNS_7TEXTRECERKNS_13COUNTEDSTRINGIXT_EEE",
                 "write_string"},
        NameCase{"member_of_a_class_template", "_ZN7console13COUNTEDSTRINGILj255EE6appendEPKci",
                 "append"},
        NameCase{"member_of_a_std_template", "_ZNSt6vectorIiSaIiEE9push_backERKi", "push_back"},
        NameCase{"template_arguments_with_substitutions",
                 "_ZNSt3mapIiSt6vectorIiSaIiEESt4lessIiESaISt4pairIKiS2_EEE2atERS6_", "at"},
        NameCase{"template_argument_naming_a_function", "_ZN3FooIXadL_Z4stepiEEE3runEv", "run"},
        NameCase{"template_argument_of_a_nested_name", "_ZN3FooIN3Bar3BazEE3getEv", "get"},
        NameCase{"constructor", "_ZN7console3FooC2Ev", "Foo"},
        NameCase{"destructor", "_ZN7console7TEXTRECD2Ev", "~TEXTREC"},
        NameCase{"destructor_of_a_class_template", "_ZNSt6vectorIiSaIiEED2Ev", "~vector"},
        NameCase{"destructor_of_a_template_on_a_literal", "_ZN3FooILb1EED2Ev", "~Foo"}),
    CaseName{});

// --- Instruction bytes at a fault ----------------------------------------------

// x86-64's bytes; AArch64's words are in instructions_aarch64_test.cpp.
#if defined(__x86_64__)
struct BytesCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool prefetch;
    bool privileged;  // Linux reports it as a general protection fault
};

std::vector<std::uint8_t> behind_prefixes(int count, std::vector<std::uint8_t> instruction) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0x3E);
    bytes.insert(bytes.end(), instruction.begin(), instruction.end());
    return bytes;
}

class InstructionBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(InstructionBytes, PrefetchAndPrivilege) {
    const BytesCase& c = GetParam();
    std::uint8_t code[32] = {};
    ASSERT_LE(c.bytes.size(), sizeof code);
    std::copy(c.bytes.begin(), c.bytes.end(), code);
    const auto address = reinterpret_cast<std::uintptr_t>(code);
    EXPECT_EQ(platform::is_prefetch(address), c.prefetch);
    EXPECT_EQ(platform::is_privileged(address), c.privileged);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, InstructionBytes,
    ::testing::Values(
        BytesCase{"prefetchw", {0x0F, 0x0D, 0x08}, true, false},
        BytesCase{"prefetchnta", {0x0F, 0x18, 0x00}, true, false},
        BytesCase{"prefetch_behind_a_prefix", {0x66, 0x0F, 0x18, 0x08}, true, false},
        BytesCase{"prefetch_behind_every_prefix",
                  {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x0F, 0x0D, 0x00},
                  true, false},
        BytesCase{"prefetch_behind_14_prefixes", behind_prefixes(14, {0x0F, 0x18}), true, false},
        BytesCase{"prefetch_behind_15_prefixes", behind_prefixes(15, {0x0F, 0x18}), false, false},
        BytesCase{"hlt", {0xF4}, false, true},
        BytesCase{"hlt_behind_a_prefix", {0x3E, 0xF4}, false, true},
        BytesCase{"hlt_behind_15_prefixes", behind_prefixes(15, {0xF4}), false, false},
        BytesCase{"wrmsr", {0x0F, 0x30}, false, true},
        BytesCase{"rdmsr", {0x0F, 0x32}, false, true},
        BytesCase{"cli", {0xFA}, false, true},
        BytesCase{"in_al_dx", {0xEC}, false, true},
        BytesCase{"out_imm_al", {0xE6, 0x80}, false, true},
        BytesCase{"mov_cr3_rax", {0x0F, 0x22, 0xD8}, false, true},
        BytesCase{"ltr_ax", {0x0F, 0x00, 0xD8}, false, true},
        BytesCase{"lgdt_memory", {0x0F, 0x01, 0x10}, false, true},
        BytesCase{"swapgs", {0x0F, 0x01, 0xF8}, false, true},
        BytesCase{"lmsw_ax", {0x0F, 0x01, 0xF0}, false, true},
        BytesCase{"xsetbv", {0x0F, 0x01, 0xD1}, false, true},
        BytesCase{"nop", {0x90}, false, false},
        BytesCase{"mov_rbp_rsp", {0x48, 0x89, 0xE5}, false, false},
        BytesCase{"ud2", {0x0F, 0x0B}, false, false},
        BytesCase{"syscall", {0x0F, 0x05}, false, false},
        BytesCase{"rdtsc", {0x0F, 0x31}, false, false},
        BytesCase{"xgetbv", {0x0F, 0x01, 0xD0}, false, false},
        BytesCase{"rdtscp", {0x0F, 0x01, 0xF9}, false, false},
        BytesCase{"bytes_reversed", {0x0D, 0x0F}, false, false},
        BytesCase{"hint_nop", {0x0F, 0x19, 0x00}, false, false}),
    CaseName{});
#endif

// --- Hexadecimal addresses ------------------------------------------------------

// Outside the program's image every address is shown in full: 8 digits, or 16
// when it needs more.
TEST(Hexstr, AddressOutsideTheImageInFull) {
    struct {
        std::uintptr_t address;
        const char* text;
    } const cases[] = {
        {0, "00000000"},
        {0x1234, "00001234"},
        {0xDEADBEEF, "DEADBEEF"},
        {0xFFFFFFFF, "FFFFFFFF"},
        {0x100000000, "0000000100000000"},
        {0x12345678ABCDEF00, "12345678ABCDEF00"},
        {0xFFFFFFFFFFFFFFFF, "FFFFFFFFFFFFFFFF"},
    };
    const platform::IMAGE image = platform::own_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(c.address < image.start || c.address >= image.end);
        const COUNTEDSTRING<16> text = HEXSTR(reinterpret_cast<const void*>(c.address));
        EXPECT_EQ(std::string(text.chars, text.length), c.text);
    }
}

}  // namespace
