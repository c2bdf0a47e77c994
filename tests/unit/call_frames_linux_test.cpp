// The call frame rules of the line lookup's small programs, as GCC built them
// for 32-bit x86 (-m32) and for x86-64, at every address their .eh_frame
// covers, beside the rows binutils' objdump --dwarf=frames-interp shows: the
// CFA, the frame pointer's and the return address's rules. From a row where
// objdump shows what the reader does not take (a CFA or a register by an
// expression, the return address undefined) to the entry's end, the reader
// gives no answer.
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/call_frames.hpp"
#include "elf_code.hpp"
#include "place_at_judges.hpp"

namespace {

using console::platform::dwarf::CALLFRAMES;
using console::platform::dwarf::frame_rules;
using console::platform::dwarf::FRAMERULES;
using console::platform::dwarf::SECTION;

struct MACHINE {
    const char* const* names;  // by DWARF number
    std::uint64_t count;
    std::uint64_t frame_pointer;
};

const char* const I386_NAMES[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const X86_64_NAMES[] = {"rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp",
                                    "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const MACHINE I386{I386_NAMES, 8, 5};
const MACHINE X86_64{X86_64_NAMES, 16, 6};

std::string saved(bool is_saved, std::int64_t offset) {
    return is_saved ? "c" + std::string(offset >= 0 ? "+" : "") + std::to_string(offset) : "u";
}

// The reader's rules in objdump's words: "esp+8 fp=c-8 ra=c-4".
std::string ours(const CALLFRAMES& frames, const MACHINE& machine, std::uint64_t pc) {
    FRAMERULES rules;
    if (!frame_rules(frames, pc, machine.frame_pointer, rules)) return "none";
    std::string text = rules.cfa_register < machine.count ? machine.names[rules.cfa_register]
                                                          : "r" + std::to_string(rules.cfa_register);
    text += (rules.cfa_offset >= 0 ? "+" : "") + std::to_string(rules.cfa_offset);
    text += " fp=" + saved(rules.frame_pointer.saved, rules.frame_pointer.offset);
    return text + " ra=" + saved(rules.return_address.saved, rules.return_address.offset);
}

// A row as objdump shows it, in the same words; "none" where the reader
// cannot take it.
std::string judged(const std::map<std::string, std::string>& cells, const char* frame_pointer) {
    const auto cell = [&](const char* column) {
        const auto found = cells.find(column);
        return found == cells.end() ? std::string("u") : found->second;
    };
    const auto is_saved = [](const std::string& rule) {
        return rule.size() > 2 && rule[0] == 'c' && (rule[1] == '+' || rule[1] == '-');
    };
    for (const auto& [column, rule] : cells) {
        if (column != "CFA" && rule != "u" && !is_saved(rule)) return "none";
    }
    const std::string cfa = cell("CFA");
    if (cfa.find_first_of("+-") == std::string::npos || !is_saved(cell("ra"))) return "none";
    return cfa + " fp=" + cell(frame_pointer) + " ra=" + cell("ra");
}

struct ROW {
    std::uint64_t location;
    std::string rules;  // judged
};

struct ENTRY {
    std::uint64_t start, end;
    std::vector<ROW> rows;
};

// Each routine's entry and its rows; an entry that adds no row of its own
// has its common entry's.
std::vector<ENTRY> objdump_entries(const std::string& program, const char* frame_pointer) {
    std::vector<ENTRY> entries;
    std::map<std::uint64_t, std::vector<ROW>> commons;
    std::vector<ROW>* rows = nullptr;  // where a row goes
    std::vector<std::string> columns;
    bool ended = false;  // a row showed what the reader does not take: the rest is none
    int sections = 0;
    for (const std::string& line :
         place_at_judges::output_lines(std::string(OBJDUMP_PATH) + " --dwarf=frames-interp " + program)) {
        if (line.rfind("Contents of the ", 0) == 0) ++sections;
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) word.push_back(w);
        if (sections != 1 || word.empty()) continue;
        if (word[0] == "LOC") {
            columns.assign(word.begin() + 1, word.end());
        } else if (word.size() >= 4 && word[3] == "CIE") {
            rows = &commons[std::stoull(word[0], nullptr, 16)];
            ended = false;
        } else if (word.size() >= 6 && word[3] == "FDE") {
            // ... FDE cie=0000002c pc=00001020..00001040
            const std::string& range = word[5];
            const std::size_t dots = range.find("..");
            ENTRY entry{std::stoull(range.substr(3, dots - 3), nullptr, 16),
                        std::stoull(range.substr(dots + 2), nullptr, 16),
                        commons[std::stoull(word[4].substr(4), nullptr, 16)]};
            // The common entry's row holds from the routine's start.
            for (ROW& row : entry.rows) row.location = entry.start;
            ended = !entry.rows.empty() && entry.rows.back().rules == "none";
            entries.push_back(entry);
            rows = &entries.back().rows;
        } else if (rows != nullptr && word.size() == columns.size() + 1) {
            // A row: its location, then a rule for each column.
            std::map<std::string, std::string> cells;
            for (std::size_t i = 0; i < columns.size(); ++i) cells[columns[i]] = word[i + 1];
            const std::string rules = judged(cells, frame_pointer);
            ended = ended || rules == "none";
            rows->push_back(ROW{std::stoull(word[0], nullptr, 16), ended ? "none" : rules});
        } else {
            rows = nullptr;  // a zero terminator, or anything else
        }
    }
    return entries;
}

struct FIXTURE {
    const char* program;  // in PLACE_AT_PROGRAMS
    bool built;
};

const FIXTURE fixtures[] = {
    {"gcc-m32-dwarf4", GCC32_FIXTURES},
    {"gcc-dwarf4", GCC_FIXTURES},
};

class CallFramesOfPrograms : public testing::TestWithParam<FIXTURE> {};

TEST_P(CallFramesOfPrograms, MatchObjdumpAtEveryCoveredAddress) {
    if (!GetParam().built) GTEST_SKIP() << "not built here (g++-multilib for -m32, or no GCC)";
    const std::string program = std::string(PLACE_AT_PROGRAMS) + "/" + GetParam().program;
    const std::vector<std::uint8_t> file = elf_code::file_bytes(program);
    ASSERT_GT(file.size(), EI_CLASS) << program;
    Elf32_Half machine_number = 0;
    std::memcpy(&machine_number, file.data() + offsetof(Elf32_Ehdr, e_machine), sizeof machine_number);
    if (machine_number != EM_386 && machine_number != EM_X86_64) GTEST_SKIP() << "a processor of other registers";
    const bool i386 = machine_number == EM_386;
    const MACHINE& machine = i386 ? I386 : X86_64;
    const elf_code::CODE section = elf_code::section_of(file, ".eh_frame");
    ASSERT_FALSE(section.bytes.empty()) << program;
    const CALLFRAMES frames{SECTION{section.bytes.data(), section.bytes.size()}, section.address, i386 ? 4 : 8};

    const std::vector<ENTRY> entries = objdump_entries(program, i386 ? "ebp" : "rbp");
    ASSERT_FALSE(entries.empty()) << "objdump showed no entries";
    std::map<std::string, int> seen;  // of each kind of answer
    for (const ENTRY& entry : entries) {
        ASSERT_FALSE(entry.rows.empty()) << std::hex << entry.start;
        for (std::size_t i = 0; i < entry.rows.size(); ++i) {
            const std::uint64_t end = i + 1 < entry.rows.size() ? entry.rows[i + 1].location : entry.end;
            for (std::uint64_t pc = entry.rows[i].location; pc < end; ++pc) {
                const std::string expected = entry.rows[i].rules;
                ASSERT_EQ(ours(frames, machine, pc), expected) << "at " << std::hex << pc;
                ++seen[expected == "none" ? "none" : expected.substr(expected.find(" fp="))];
            }
        }
    }
    // Routines with and without the frame pointer saved, and some the reader
    // does not take (the start-up's, the PLT's).
    EXPECT_GT(seen["none"], 0);
    EXPECT_GT(seen[i386 ? " fp=c-8 ra=c-4" : " fp=c-16 ra=c-8"], 0);
    EXPECT_GT(seen[i386 ? " fp=u ra=c-4" : " fp=u ra=c-8"], 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, CallFramesOfPrograms, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<FIXTURE>& info) {
                             std::string name = info.param.program;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
