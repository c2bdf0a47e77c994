// Linux's line lookup over small programs built with these tests from
// place_at_fixtures/: by GCC and by clang, with DWARF 4 and 5 (line headers,
// 1-based file numbers, .debug_ranges counted from a unit's low address,
// clang's indexed addresses), and one whose first unit the linker emptied, so
// that its range from 0 lies over the code that stays. At every address of
// the code, routine, file and line must be those of binutils' addr2line or
// LLVM's: each passes over some inlined routines that the other sees.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/dwarf/units.hpp"
#include "console/platform/linux/elf_sections.hpp"
#include "elf_code.hpp"

namespace {

struct FIXTURE {
    const char* program;  // in PLACE_AT_PROGRAMS
    const char* judged;   // what the addr2lines read: the program, or its twin
    const char* compiler;
    bool built;
};

const FIXTURE fixtures[] = {
    {"gcc-dwarf4", "gcc-dwarf4", "GCC", GCC_FIXTURES},
    {"gcc-dwarf5", "gcc-dwarf5", "GCC", GCC_FIXTURES},
    {"clang-dwarf4", "clang-dwarf4", "clang", CLANG_FIXTURES},
    {"clang-dwarf5", "clang-dwarf5", "clang", CLANG_FIXTURES},
    // addr2line too takes the emptied unit for the code: its twin, linked
    // without that unit, has the same code and only the right units.
    {"gcc-dropped-unit", "gcc-dropped-unit-twin", "GCC", GCC_FIXTURES},
};

void PrintTo(const FIXTURE& fixture, std::ostream* out) { *out << fixture.program; }

struct ANSWER {
    std::string routine, file;
    int line = 0;
};

std::ostream& operator<<(std::ostream& out, const ANSWER& answer) {
    return out << (answer.routine.empty() ? "-" : answer.routine) << " " << answer.file << ":" << answer.line;
}

using elf_code::CODE;
using elf_code::code_of;
using elf_code::file_bytes;

ANSWER ours(const console::platform::dwarf::DEBUGSECTIONS& sections, std::uint64_t address) {
    const console::platform::dwarf::PLACE place = console::platform::dwarf::place_at(sections, address);
    ANSWER answer;
    answer.routine = place.routine != nullptr ? place.routine : "";
    // The directory before the file, as the report joins them.
    if (place.file != nullptr)
        answer.file = place.directory != nullptr ? std::string(place.directory) + "/" + place.file : place.file;
    answer.line = place.line;
    return answer;
}

// An addr2line's answers for all addresses in one run (-a marks where each
// address's lines begin; the first routine after it is the innermost). "??"
// and "?" are no answer.
std::vector<ANSWER> theirs(const std::string& tool, const std::string& program,
                           const std::vector<std::uint64_t>& addresses) {
    std::string list = testing::TempDir() + "place_at_addresses_XXXXXX";
    const int descriptor = mkstemp(list.data());
    if (descriptor < 0) return {};
    std::string text;
    for (std::uint64_t address : addresses) {
        char line[32];
        std::snprintf(line, sizeof line, "0x%llx\n", static_cast<unsigned long long>(address));
        text += line;
    }
    const bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(descriptor);
    std::vector<ANSWER> answers;
    const std::string command = "'" + tool + "' -a -f -i -e '" + program + "' <'" + list + "'";
    FILE* output = written ? popen(command.c_str(), "r") : nullptr;
    if (output != nullptr) {
        std::vector<std::string> lines;
        char line[4096];
        while (std::fgets(line, sizeof line, output) != nullptr) {
            lines.emplace_back(line);
            while (!lines.back().empty() && lines.back().back() == '\n') lines.back().pop_back();
        }
        pclose(output);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("0x", 0) != 0 || i + 2 >= lines.size()) continue;
            ANSWER answer;
            answer.routine = lines[i + 1] == "??" ? "" : lines[i + 1];
            std::string place = lines[i + 2].substr(0, lines[i + 2].find(" ("));  // no discriminator
            const std::size_t colon = place.rfind(':');
            answer.file = place.substr(0, colon);
            if (answer.file == "??") answer.file.clear();
            answer.line = colon == std::string::npos ? 0 : std::atoi(place.c_str() + colon + 1);
            answers.push_back(answer);
        }
    }
    unlink(list.c_str());
    return answers;
}

class PlaceAt : public testing::TestWithParam<FIXTURE> {};

TEST_P(PlaceAt, AgreesWithAnAddr2lineAtEveryAddressOfTheCode) {
    const FIXTURE& fixture = GetParam();
    if (!fixture.built) GTEST_SKIP() << "no " << fixture.compiler << " (or a cross build): " << fixture.program << " not built";
    if (std::string(ADDR2LINE_PATH).empty()) GTEST_SKIP() << "no addr2line to compare with";
    const std::string program = std::string(PLACE_AT_PROGRAMS) + "/" + fixture.program;
    const std::string judged = std::string(PLACE_AT_PROGRAMS) + "/" + fixture.judged;
    const std::vector<std::uint8_t> file = file_bytes(program);
    const CODE code = code_of(file);
    ASSERT_FALSE(code.bytes.empty()) << program;
    if (judged != program) {
        const CODE twin = code_of(file_bytes(judged));
        ASSERT_EQ(twin.address, code.address) << judged;
        ASSERT_TRUE(twin.bytes == code.bytes) << judged << " has other code than " << program;
    }
    console::platform::dwarf::DEBUGSECTIONS sections{};
    ASSERT_TRUE(console::platform::elf_debug_sections(file.data(), file.size(), sections));
    console::platform::dwarf::forget_abbreviations();

    // At most about 4,000 addresses, at an odd step: every address of code
    // as small as the fixtures'.
    const std::uint64_t step = (code.bytes.size() / 4000) | 1;
    std::vector<std::uint64_t> addresses;
    for (std::uint64_t offset = 0; offset < code.bytes.size(); offset += step) addresses.push_back(code.address + offset);
    std::vector<std::string> tools;
    std::vector<std::vector<ANSWER>> judges;
    for (const std::string tool : {ADDR2LINE_PATH, LLVM_ADDR2LINE_PATH}) {
        if (tool.empty()) continue;
        tools.push_back(tool.substr(tool.rfind('/') + 1));
        judges.push_back(theirs(tool, judged, addresses));
        ASSERT_EQ(judges.back().size(), addresses.size()) << tool << " on " << judged;
    }

    int located = 0;
    int differing = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const ANSWER found = ours(sections, addresses[i]);
        // Code of no unit in the twin (the C library's start-up, padding) lies
        // in the emptied unit's range alone: there the twin says nothing.
        bool judged_empty = true;
        for (const std::vector<ANSWER>& judge : judges)
            judged_empty &= judge[i].routine.empty() && judge[i].file.empty();
        if (judged != program && judged_empty) continue;
        bool same_place = false;
        bool same_routine = false;
        for (const std::vector<ANSWER>& judge : judges) {
            same_place |= found.file == judge[i].file && found.line == judge[i].line;
            same_routine |= found.routine == judge[i].routine;
        }
        if ((!same_place || !same_routine) && ++differing <= 10) {
            std::ostringstream answers;
            for (std::size_t j = 0; j < judges.size(); ++j) answers << ", " << tools[j] << " " << judges[j][i];
            ADD_FAILURE() << fixture.program << " at 0x" << std::hex << addresses[i] << std::dec << ": " << found
                          << answers.str();
        }
        if (found.line != 0) ++located;
    }
    EXPECT_EQ(differing, 0) << "of " << addresses.size() << " addresses";
    // Besides the C library's start-up code, all of it is the fixtures' own.
    EXPECT_GT(located, static_cast<int>(addresses.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlaceAt, testing::ValuesIn(fixtures), [](const auto& info) {
    std::string name = info.param.program;
    for (char& c : name) c = c == '-' ? '_' : c;
    return name;
});

}  // namespace
