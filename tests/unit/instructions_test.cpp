// The instruction bytes at a fault: whether they are a prefetch, which the
// fault filter passes over, or an instruction only the kernel may run; what
// a protection fault at them is, and which instruction made it; and bytes
// that cannot be read, which count as none of these.
#ifdef _WIN32
#include "console/platform/windows/windows_api.hpp"
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// x86's bytes, read alike in 32-bit and 64-bit code but where a table says
// otherwise; AArch64's words are in instructions_aarch64_test.cpp.
#if defined(__x86_64__) || defined(__i386__)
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

// A protection fault, told from the bytes at ip and the byte in front of it:
// BOUND with a memory operand, and a trap behind INTO, in 32-bit x86 code
// alone; in x86-64 code the same bytes are an access violation. The INTO
// itself is the instruction that made its trap.
using platform::FAULTKIND;

constexpr std::uint8_t NOP = 0x90;
constexpr std::uint8_t INTO = 0xCE;

struct ProtectionCase {
    const char* name;
    std::uint8_t before;  // the byte in front of ip
    std::vector<std::uint8_t> bytes;  // at ip
    FAULTKIND i386;
    FAULTKIND x86_64;
    int trap = platform::NO_TRAP_NUMBER;  // the exception number the system gave
};

class ProtectionFault : public ::testing::TestWithParam<ProtectionCase> {};

TEST_P(ProtectionFault, KindAndFaultingInstruction) {
    const ProtectionCase& c = GetParam();
    std::uint8_t code[32] = {c.before};
    ASSERT_LT(c.bytes.size(), sizeof code);
    std::copy(c.bytes.begin(), c.bytes.end(), code + 1);
    const auto ip = reinterpret_cast<std::uintptr_t>(code + 1);
#if defined(__i386__)
    const FAULTKIND kind = c.i386;
#else
    const FAULTKIND kind = c.x86_64;
#endif
    EXPECT_EQ(platform::protection_fault_kind(ip, c.trap), kind);
    const bool behind_into = kind == FAULTKIND::INTEGER_OVERFLOW;
    EXPECT_EQ(platform::faulting_instruction(kind, ip), behind_into ? ip - 1 : ip);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, ProtectionFault,
    ::testing::Values(
        ProtectionCase{"hlt", NOP, {0xF4}, FAULTKIND::PRIVILEGED_INSTRUCTION, FAULTKIND::PRIVILEGED_INSTRUCTION},
        ProtectionCase{"rdmsr", NOP, {0x0F, 0x32}, FAULTKIND::PRIVILEGED_INSTRUCTION,
                       FAULTKIND::PRIVILEGED_INSTRUCTION},
        // bound %eax, (%esi); and behind an operand-size prefix, bound %ax.
        ProtectionCase{"bound_memory", NOP, {0x62, 0x06}, FAULTKIND::ARRAY_BOUNDS_EXCEEDED,
                       FAULTKIND::ACCESS_VIOLATION},
        ProtectionCase{"bound_behind_a_prefix", NOP, {0x66, 0x62, 0x46, 0x08}, FAULTKIND::ARRAY_BOUNDS_EXCEEDED,
                       FAULTKIND::ACCESS_VIOLATION},
        // 62 with a register operand is no BOUND.
        ProtectionCase{"62_register_operand", NOP, {0x62, 0xC0}, FAULTKIND::ACCESS_VIOLATION,
                       FAULTKIND::ACCESS_VIOLATION},
        ProtectionCase{"behind_into", INTO, {0x89, 0x45, 0xFC}, FAULTKIND::INTEGER_OVERFLOW,
                       FAULTKIND::ACCESS_VIOLATION},
        // A privileged instruction behind INTO faulted itself.
        ProtectionCase{"hlt_behind_into", INTO, {0xF4}, FAULTKIND::PRIVILEGED_INSTRUCTION,
                       FAULTKIND::PRIVILEGED_INSTRUCTION},
        // A fault at the INTO itself is no trap of it.
        ProtectionCase{"at_into", NOP, {INTO}, FAULTKIND::ACCESS_VIOLATION, FAULTKIND::ACCESS_VIOLATION},
        ProtectionCase{"behind_int_imm", 0xCD, {0x80}, FAULTKIND::ACCESS_VIOLATION, FAULTKIND::ACCESS_VIOLATION},
        ProtectionCase{"mov_load", NOP, {0x8B, 0x00}, FAULTKIND::ACCESS_VIOLATION, FAULTKIND::ACCESS_VIOLATION},
        // Where the system gives the exception's number (4 overflow, 5 bound
        // range, 13 general protection), it decides over the bytes.
        ProtectionCase{"overflow_trap_before_hlt", INTO, {0xF4}, FAULTKIND::INTEGER_OVERFLOW,
                       FAULTKIND::PRIVILEGED_INSTRUCTION, 4},
        ProtectionCase{"bound_range_trap", NOP, {0x62, 0x06}, FAULTKIND::ARRAY_BOUNDS_EXCEEDED,
                       FAULTKIND::ACCESS_VIOLATION, 5},
        // pop %es with a bad selector, behind an instruction ending in CE.
        ProtectionCase{"general_protection_behind_ce", INTO, {0x07}, FAULTKIND::ACCESS_VIOLATION,
                       FAULTKIND::ACCESS_VIOLATION, 13},
        ProtectionCase{"general_protection_at_hlt", NOP, {0xF4}, FAULTKIND::PRIVILEGED_INSTRUCTION,
                       FAULTKIND::PRIVILEGED_INSTRUCTION, 13}),
    CaseName{});

// Which instruction made a fault of the kind the system reported: the INTO in
// front of ip for an integer overflow behind one; ip for every other, the
// integer overflow of a division among them (Windows reports that kind at
// the division, which may follow any byte CE, as in mov %ecx,%esi, 89 CE).
struct ReportedCase {
    const char* name;
    FAULTKIND kind;
    std::uint8_t before;
    std::vector<std::uint8_t> bytes;  // at ip
    bool names_the_byte_before_on_i386;
};

class FaultingInstruction : public ::testing::TestWithParam<ReportedCase> {};

TEST_P(FaultingInstruction, OfTheReportedKind) {
    const ReportedCase& c = GetParam();
    std::uint8_t code[32] = {c.before};
    ASSERT_LT(c.bytes.size(), sizeof code);
    std::copy(c.bytes.begin(), c.bytes.end(), code + 1);
    const auto ip = reinterpret_cast<std::uintptr_t>(code + 1);
#if defined(__i386__)
    const std::uintptr_t expected = c.names_the_byte_before_on_i386 ? ip - 1 : ip;
#else
    const std::uintptr_t expected = ip;
#endif
    EXPECT_EQ(platform::faulting_instruction(c.kind, ip), expected);
}

const std::vector<std::uint8_t> IDIV_ECX = {0xF7, 0xF9};
const std::vector<std::uint8_t> MOV_STORE = {0x89, 0x45, 0xFC};

INSTANTIATE_TEST_SUITE_P(
    Instructions, FaultingInstruction,
    ::testing::Values(
        ReportedCase{"overflow_behind_into", FAULTKIND::INTEGER_OVERFLOW, INTO, MOV_STORE, true},
        // neg %ecx: F7 too, but no division.
        ReportedCase{"overflow_behind_into_before_neg", FAULTKIND::INTEGER_OVERFLOW, INTO, {0xF7, 0xD9}, true},
        ReportedCase{"overflow_of_a_division", FAULTKIND::INTEGER_OVERFLOW, NOP, IDIV_ECX, false},
        ReportedCase{"overflow_of_a_division_behind_ce", FAULTKIND::INTEGER_OVERFLOW, 0xCE, IDIV_ECX, false},
        ReportedCase{"overflow_of_div_behind_ce", FAULTKIND::INTEGER_OVERFLOW, 0xCE, {0xF7, 0xF1}, false},
        // idivb 8(%ebp), and idiv %cx behind an operand-size prefix.
        ReportedCase{"overflow_of_a_byte_division_behind_ce", FAULTKIND::INTEGER_OVERFLOW, 0xCE,
                     {0xF6, 0x7D, 0x08}, false},
        ReportedCase{"overflow_of_a_prefixed_division_behind_ce", FAULTKIND::INTEGER_OVERFLOW, 0xCE,
                     {0x66, 0xF7, 0xF9}, false},
        ReportedCase{"divide_by_zero_behind_into", FAULTKIND::INTEGER_DIVIDE_BY_ZERO, INTO, IDIV_ECX, false},
        ReportedCase{"access_violation_behind_into", FAULTKIND::ACCESS_VIOLATION, INTO, MOV_STORE, false},
        ReportedCase{"bounds_behind_into", FAULTKIND::ARRAY_BOUNDS_EXCEEDED, INTO, MOV_STORE, false}),
    CaseName{});
#endif

// A page of memory that may not be read, for as long as the object lives.
class GuardedPage {
  public:
    GuardedPage();
    ~GuardedPage();
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    bool made() const { return page_ != nullptr; }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(page_); }

  private:
    std::size_t size_ = 0;
    void* page_ = nullptr;
};

#ifdef _WIN32
GuardedPage::GuardedPage() : size_(4096), page_(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS)) {}
GuardedPage::~GuardedPage() {
    if (page_ != nullptr) VirtualFree(page_, 0, MEM_RELEASE);
}
#else
GuardedPage::GuardedPage()
    : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
      page_(mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (page_ == MAP_FAILED) page_ = nullptr;
}
GuardedPage::~GuardedPage() {
    if (page_ != nullptr) munmap(page_, size_);
}
#endif

// An address inside the page, so that the byte in front of it cannot be read
// either.
TEST(InstructionBytesUnreadable, CountAsNoneAndAsAnAccessViolation) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.made());
    for (const std::uintptr_t address : {std::uintptr_t{0}, guarded.address() + 1}) {
        SCOPED_TRACE(address == 0 ? "null" : "a page that may not be read");
        EXPECT_FALSE(platform::is_prefetch(address));
        EXPECT_FALSE(platform::is_privileged(address));
        EXPECT_EQ(platform::protection_fault_kind(address, platform::NO_TRAP_NUMBER),
                  platform::FAULTKIND::ACCESS_VIOLATION);
        EXPECT_EQ(platform::faulting_instruction(platform::FAULTKIND::INTEGER_OVERFLOW, address), address);
    }
}

}  // namespace
