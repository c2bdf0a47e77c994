// Addresses in the report as a Linux process has them: an address in the
// program's image is shown as its offset in the file, any other in full (the
// stack lies above 4 GiB).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/report/line_info.hpp"
#include "console/report/report.hpp"
#include "console/write.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// --- Hexadecimal addresses ------------------------------------------------------

std::string hex(const void* address) {
    const COUNTEDSTRING<16> text = HEXSTR(address);
    return std::string(text.chars, text.length);
}

std::string format(const char* pattern, std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned long>(value));
    return text;
}

// Where the loader put the image that holds the address.
std::uintptr_t image_start(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return 0;
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

[[gnu::noinline]] int in_the_image(int x) { return x * 3 + 1; }
const char READ_ONLY_TABLE[] = "0123456789";
char ZEROED_BLOCK[4096];

TEST(Hexstr, AddressInTheImageIsItsOffset) {
    const void* addresses[] = {reinterpret_cast<const void*>(&in_the_image), READ_ONLY_TABLE,
                               &ZEROED_BLOCK[sizeof ZEROED_BLOCK - 1]};
    for (const void* address : addresses) {
        SCOPED_TRACE(address == READ_ONLY_TABLE ? "read-only data"
                     : address == ZEROED_BLOCK + sizeof ZEROED_BLOCK - 1 ? "zeroed data"
                                                                        : "code");
        const std::uintptr_t start = image_start(address);
        ASSERT_NE(start, 0u);
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - start;
        ASSERT_LE(offset, 0xFFFFFFFFu);
        EXPECT_EQ(hex(address), format("%08lX", offset));
    }
    EXPECT_EQ(hex(reinterpret_cast<const void*>(image_start(READ_ONLY_TABLE))), "00000000");
}

// An address outside the image is shown in full: the stack of a 64-bit
// program lies above 4 GiB, and its addresses take all 16 digits; a 32-bit
// program's take 8.
TEST(Hexstr, AddressOnTheStackInFull) {
    int on_the_stack = 0;
    const auto stack_address = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&on_the_stack));
    const int digits = sizeof(void*) == 8 ? 16 : 8;
    if (digits == 16) {
        ASSERT_GT(stack_address, 0xFFFFFFFFu);
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "%0*llX", digits, stack_address);
    EXPECT_EQ(hex(&on_the_stack), expected);
}

// --- Located lines of the runtime's own routines ----------------------------------

// Each library of the runtime is compiled as one unit; a routine's line must
// still name the file it is written in, never the unit's.
TEST(LineInfo, RuntimeRoutinesNameTheirOwnFiles) {
    struct CASE {
        const void* address;
        const char* routine;
        const char* source;
    };
    const CASE cases[] = {
        {reinterpret_cast<const void*>(&write_sint), "write_sint", "console/write.cpp"},
        {reinterpret_cast<const void*>(&GETLINEINFO), "GETLINEINFO", "console/report/line_info.cpp"},
        {reinterpret_cast<const void*>(&platform::is_character_device), "is_character_device",
         "console/platform/linux/channels.cpp"},
        {reinterpret_cast<const void*>(&platform::lookup_source_place), "lookup_source_place",
         "console/platform/dwarf/own_source_place.cpp"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.routine);
        LINEINFO info;
        // The routine's first instruction is the line that opens it.
        ASSERT_TRUE(GETLINEINFO(const_cast<void*>(c.address), ADDRESSKIND::INSTRUCTION, info));
        EXPECT_EQ(std::string(info.routine.chars, info.routine.length), c.routine);
        EXPECT_EQ(std::string(info.source.chars, info.source.length), c.source);
        EXPECT_GT(info.line, 0);
    }
}

}  // namespace
