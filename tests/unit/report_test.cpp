// Pieces of the error report that work on plain values: located lines and
// hexadecimal addresses.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/report/line_info.hpp"
#include "console/report/report.hpp"
#include "runtime_state.hpp"

using namespace console;

namespace {

// --- Located lines ------------------------------------------------------------

struct ShapeCase {
    const char* name;
    const char* routine;
    const char* source;
    // Zero stands for an unknown line. A number counts only beside a source, so the 12 and the 9
    // of the cases without one must not show up in the text.
    std::int32_t line;
    const char* text;  // behind "  $" and the 8 digits
};

// The instances run under the suite name Shapes/LocatedLine, so the plain TEST named LocatedLine
// further down, which has no fixture, does not clash with them.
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

// --- Hexadecimal addresses ------------------------------------------------------

// Outside the program's image every address is shown in full: 8 digits, or 16
// when it needs more (which no 32-bit address does).
TEST(Hexstr, AddressOutsideTheImageInFull) {
    struct {
        std::uint64_t address;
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
        // Compared as 64 bits, before the cast: a 32-bit build would otherwise truncate
        // 0x100000000 to 0 and look for the wrong digits.
        if (c.address > UINTPTR_MAX) continue;
        const auto address = static_cast<std::uintptr_t>(c.address);
        // An address inside the image would be shown as an offset, so the expected text holds only
        // outside start (inclusive) to end (exclusive).
        ASSERT_TRUE(address < image.start || address >= image.end);
        const COUNTEDSTRING<16> text = HEXSTR(reinterpret_cast<const void*>(address));
        EXPECT_EQ(std::string(text.chars, text.length), c.text);
    }
}

}  // namespace
