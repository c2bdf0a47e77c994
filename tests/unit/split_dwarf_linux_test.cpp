// Linux's line lookup over GCC's split DWARF whose parts (.dwo files) are
// gone: the program keeps one skeleton unit per source, with the unit's code
// and line table but none of its routines. File and line must come from the
// skeleton's line table, as LLVM's addr2line reads it (binutils' 2.40 gives
// no line for a DWARF 5 skeleton), and no routine is named.
#include <cstdint>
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

class SplitDwarf : public testing::TestWithParam<const char*> {};

TEST_P(SplitDwarf, GivesTheSkeletonsLinesAndNoRoutine) {
    if (!GCC_FIXTURES) GTEST_SKIP() << "no GCC: the split programs are not built";
    if (std::string(LLVM_ADDR2LINE_PATH).empty()) GTEST_SKIP() << "no llvm-addr2line, which reads a skeleton's lines";
    if (std::string(LLVM_DWARFDUMP_PATH).empty()) GTEST_SKIP() << "no llvm-dwarfdump to show the units";
    const std::string program = std::string(PLACE_AT_PROGRAMS) + "/" + GetParam();
    const std::vector<std::uint8_t> file = elf_code::file_bytes(program);
    const elf_code::CODE code = elf_code::code_of(file);
    ASSERT_FALSE(code.bytes.empty()) << program;
    // Units, and no routine in them: the routines were in the parts.
    place_at_judges::ENTRIES entries;
    ASSERT_EQ(entries.read(LLVM_DWARFDUMP_PATH, program), "");
    ASSERT_TRUE(entries.routines().empty()) << program << " holds its routines: no split DWARF";

    console::platform::dwarf::DEBUGSECTIONS sections{};
    ASSERT_TRUE(console::platform::elf_debug_sections(file.data(), file.size(), sections));
    const auto lookup = std::make_unique<console::platform::dwarf::LOOKUP>();
    lookup->use(sections);
    std::vector<std::uint64_t> addresses;
    for (std::uint64_t offset = 0; offset < code.bytes.size(); ++offset) addresses.push_back(code.address + offset);
    const std::vector<place_at_judges::ANSWER> judged =
        place_at_judges::addr2line_places(LLVM_ADDR2LINE_PATH, program, addresses);
    ASSERT_EQ(judged.size(), addresses.size());

    int located = 0;
    int differing = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const place_at_judges::ANSWER found = place_at_judges::ours(*lookup, addresses[i]);
        if ((found.routine != "" || found.file != judged[i].file || found.line != judged[i].line) && ++differing <= 10)
            ADD_FAILURE() << GetParam() << " at 0x" << std::hex << addresses[i] << std::dec << ": " << found
                          << ", llvm-addr2line " << judged[i].file << ":" << judged[i].line;
        if (found.line != 0) ++located;
    }
    EXPECT_EQ(differing, 0) << "of " << addresses.size() << " addresses";
    // Besides the C library's start-up code, all of it is the fixture's own.
    EXPECT_GT(located, static_cast<int>(addresses.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Programs, SplitDwarf, testing::Values("gcc-split-dwarf4", "gcc-split-dwarf5"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
