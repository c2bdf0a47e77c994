// Addresses in the report as a Windows process has them (the program's image
// in the unit tests of platform_windows_test.cpp), and instruction bytes that
// cannot be read.
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/report/report.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

std::string hex(std::uintptr_t address) {
    const COUNTEDSTRING<16> text = HEXSTR(reinterpret_cast<const void*>(address));
    return std::string(text.chars, text.length);
}

// Outside the image every address is shown in full: 8 digits, or 16 when it
// needs more.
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
        EXPECT_EQ(hex(c.address), c.text);
    }
}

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
