// Instruction bytes that a Windows process cannot read. (Addresses in the
// program's image are in the unit tests of platform_windows_test.cpp.)
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/platform/x86_64/instructions.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

TEST(InstructionBytesUnreadable, CountAsNeither) {
    void* const guarded = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    ASSERT_NE(guarded, nullptr);
    for (const std::uintptr_t address : {std::uintptr_t{0}, reinterpret_cast<std::uintptr_t>(guarded)}) {
        SCOPED_TRACE(address == 0 ? "null" : "a page that may not be read");
        EXPECT_FALSE(platform::is_prefetch(address));
        EXPECT_FALSE(platform::is_privileged(address));
    }
    VirtualFree(guarded, 0, MEM_RELEASE);
}

}  // namespace
