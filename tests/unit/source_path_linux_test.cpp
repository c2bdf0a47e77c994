// The path the line lookup answers with: a directory and a file name joined
// in a buffer of 512 bytes, cut to fit with its NUL. The routine looked up is
// compiled with its directory recorded as LONG_DIRECTORY, over 512 characters.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/platform.hpp"

int routine_in_a_long_directory(int value);  // long_directory_routine.cpp

namespace {

TEST(SourcePath, ADirectoryLongerThanTheBufferIsCutTo511Characters) {
    const std::string full = std::string(LONG_DIRECTORY) + "/long_directory_routine.cpp";
    ASSERT_GT(full.size(), 512u);
    ASSERT_EQ(routine_in_a_long_directory(2), 17);
    console::platform::SOURCEPLACE place{};
    ASSERT_TRUE(console::platform::lookup_source_place(
        reinterpret_cast<std::uintptr_t>(&routine_in_a_long_directory), place));
    ASSERT_NE(place.file, nullptr);
    const std::string file(place.file);
    EXPECT_EQ(file.size(), 511u);
    EXPECT_EQ(file, full.substr(0, 511));
    EXPECT_STREQ(place.routine, "routine_in_a_long_directory");
    // A line of the routine, lines 3 to 5 there: which one its first
    // instruction has depends on the build's instrumentation.
    EXPECT_GE(place.line, 3);
    EXPECT_LE(place.line, 5);
}

}  // namespace
