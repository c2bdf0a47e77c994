// Linux's line lookup over small programs built with these tests from
// place_at_fixtures/: by GCC and by clang, with DWARF 4 and 5 (line headers,
// 1-based file numbers, .debug_ranges counted from a unit's low address,
// clang's indexed addresses); GCC's after dwz has merged the units' equal
// entries into a unit of their own (names reached across units); routines
// of every shape C++ names; one whose first unit the linker emptied, so
// that its range from 0 lies over the code that stays; and GCC's for 32-bit
// x86, an ELFCLASS32 file whose units have 4-byte addresses. At every
// address of the code, file and line must be those of binutils' addr2line
// or of LLVM's (so that a fault of one judge alone fails nothing), and the
// routine the DW_AT_name of the innermost routine llvm-dwarfdump shows there.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/linux/elf_sections.hpp"
#include "elf_code.hpp"
#include "place_at_judges.hpp"

namespace {

constexpr const char* UNBUILT32 =
    "no GCC that links 32-bit x86 programs (g++-multilib), or a build for another processor or a cross build";

struct FIXTURE {
    const char* program;  // in PLACE_AT_PROGRAMS
    const char* judged;   // what the judges read: the program, or its twin
    bool built;
    const char* unbuilt;  // why it may not be there
    bool merged = false;  // dwz has given it a unit of shared entries
    int bits = 64;        // its ELF class
};

const FIXTURE fixtures[] = {
    {"gcc-dwarf4", "gcc-dwarf4", GCC_FIXTURES, "no GCC"},
    {"gcc-dwarf5", "gcc-dwarf5", GCC_FIXTURES, "no GCC"},
    {"clang-dwarf4", "clang-dwarf4", CLANG_FIXTURES, "no clang, or a cross build"},
    {"clang-dwarf5", "clang-dwarf5", CLANG_FIXTURES, "no clang, or a cross build"},
    {"gcc-dwarf4-dwz", "gcc-dwarf4-dwz", GCC_FIXTURES && DWZ_FIXTURES, "no GCC or no dwz", true},
    {"gcc-dwarf5-dwz", "gcc-dwarf5-dwz", GCC_FIXTURES && DWZ_FIXTURES, "no GCC or no dwz", true},
    {"gcc-names", "gcc-names", GCC_FIXTURES, "no GCC"},
    {"clang-names", "clang-names", CLANG_FIXTURES, "no clang, or a cross build"},
    // The judges too take the emptied unit for the code: its twin, linked
    // without that unit, has the same code and only the right units.
    {"gcc-dropped-unit", "gcc-dropped-unit-twin", GCC_FIXTURES, "no GCC"},
    {"gcc-m32-dwarf4", "gcc-m32-dwarf4", GCC32_FIXTURES, UNBUILT32, false, 32},
    {"gcc-m32-dwarf5", "gcc-m32-dwarf5", GCC32_FIXTURES, UNBUILT32, false, 32},
};

void PrintTo(const FIXTURE& fixture, std::ostream* out) { *out << fixture.program; }

using elf_code::CODE;
using elf_code::file_bytes;

using elf_code::code_of;
using place_at_judges::ANSWER;
using place_at_judges::ENTRIES;

class PlaceAt : public testing::TestWithParam<FIXTURE> {};

TEST_P(PlaceAt, AgreesWithTheJudgesAtEveryAddressOfTheCode) {
    const FIXTURE& fixture = GetParam();
    if (!fixture.built) GTEST_SKIP() << fixture.program << " not built: " << fixture.unbuilt;
    if (std::string(ADDR2LINE_PATH).empty()) GTEST_SKIP() << "no addr2line to compare file and line with";
    if (std::string(LLVM_DWARFDUMP_PATH).empty()) GTEST_SKIP() << "no llvm-dwarfdump to take the routines' names from";
    const std::string program = std::string(PLACE_AT_PROGRAMS) + "/" + fixture.program;
    const std::string judged = std::string(PLACE_AT_PROGRAMS) + "/" + fixture.judged;
    const std::vector<std::uint8_t> file = file_bytes(program);
    ASSERT_GT(file.size(), std::size_t{EI_CLASS}) << program;
    ASSERT_EQ(file[EI_CLASS], fixture.bits == 32 ? ELFCLASS32 : ELFCLASS64) << program;
    const CODE code = code_of(file);
    ASSERT_FALSE(code.bytes.empty()) << program;
    if (judged != program) {
        const CODE twin = code_of(file_bytes(judged));
        ASSERT_EQ(twin.address, code.address) << judged;
        ASSERT_TRUE(twin.bytes == code.bytes) << judged << " has other code than " << program;
    }
    console::platform::dwarf::DEBUGSECTIONS sections{};
    ASSERT_TRUE(console::platform::elf_debug_sections(file.data(), file.size(), sections));
    const auto lookup = std::make_unique<console::platform::dwarf::LOOKUP>();
    lookup->use(sections);

    // At most about 4,000 addresses, at an odd step: every address of code
    // as small as the fixtures'.
    const std::uint64_t step = (code.bytes.size() / 4000) | 1;
    std::vector<std::uint64_t> addresses;
    for (std::uint64_t offset = 0; offset < code.bytes.size(); offset += step) addresses.push_back(code.address + offset);
    std::vector<std::string> tools;
    std::vector<std::vector<ANSWER>> places;
    for (const std::string tool : {ADDR2LINE_PATH, LLVM_ADDR2LINE_PATH}) {
        if (tool.empty()) continue;
        tools.push_back(tool.substr(tool.rfind('/') + 1));
        places.push_back(place_at_judges::addr2line_places(tool, judged, addresses));
        ASSERT_EQ(places.back().size(), addresses.size()) << tool << " on " << judged;
    }
    ENTRIES entries;
    const std::string unread = entries.read(LLVM_DWARFDUMP_PATH, judged);
    ASSERT_EQ(unread, "");
    // dwz leaves a file it cannot shrink as it was.
    if (fixture.merged) {
        ASSERT_TRUE(entries.any_tagged("DW_TAG_partial_unit")) << judged << " has no unit of shared entries";
    }

    int located = 0;
    int named = 0;
    int differing = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const ANSWER found = place_at_judges::ours(*lookup, addresses[i]);
        const std::string routine = entries.routine_at(addresses[i]);
        // Code of no unit in the twin (the C library's start-up, padding) lies
        // in the emptied unit's range alone: there the twin says nothing.
        bool judged_empty = routine.empty();
        for (const std::vector<ANSWER>& judge : places) judged_empty &= judge[i].file.empty();
        if (judged != program && judged_empty) continue;
        bool same_place = false;
        for (const std::vector<ANSWER>& judge : places)
            same_place |= found.file == judge[i].file && found.line == judge[i].line;
        if ((!same_place || found.routine != routine) && ++differing <= 10) {
            std::ostringstream answers;
            answers << ", llvm-dwarfdump " << (routine.empty() ? "-" : routine);
            for (std::size_t j = 0; j < places.size(); ++j)
                answers << ", " << tools[j] << " " << places[j][i].file << ":" << places[j][i].line;
            ADD_FAILURE() << fixture.program << " at 0x" << std::hex << addresses[i] << std::dec << ": " << found
                          << answers.str();
        }
        if (found.line != 0) ++located;
        if (!found.routine.empty()) ++named;
    }
    EXPECT_EQ(differing, 0) << "of " << addresses.size() << " addresses";
    // Besides the C library's start-up code, all of it is the fixtures' own.
    EXPECT_GT(located, static_cast<int>(addresses.size()) / 2);
    EXPECT_GT(named, static_cast<int>(addresses.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlaceAt, testing::ValuesIn(fixtures), [](const auto& info) {
    std::string name = info.param.program;
    for (char& c : name) c = c == '-' ? '_' : c;
    return name;
});

}  // namespace
