// The instruction bytes at a fault: whether they are a prefetch, which the
// fault filter passes over, or an instruction only the kernel may run; and
// bytes that cannot be read, which count as neither.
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

TEST(InstructionBytesUnreadable, CountAsNeither) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.made());
    for (const std::uintptr_t address : {std::uintptr_t{0}, guarded.address()}) {
        SCOPED_TRACE(address == 0 ? "null" : "a page that may not be read");
        EXPECT_FALSE(platform::is_prefetch(address));
        EXPECT_FALSE(platform::is_privileged(address));
    }
}

}  // namespace
