// The Windows line lookup, which reads the program's PE file with the
// runtime's own DWARF reader, beside MinGW's addr2line and LLVM's. Built by
// the Linux build and run by the Windows build (tests/windows), which names its
// source_places.exe in CIJFERMENGER_SOURCE_PLACES and MinGW's addr2line in
// CIJFERMENGER_ADDR2LINE: the program prints what its lookup says of about
// 2,000 addresses of its own code, run under Wine, and the addr2lines read
// the same file. At every address, file and line must be those of one
// addr2line's innermost routine; the routine too, where it names it by its
// plain name (with -f and no -C they give C++ routines their linkage names,
// which start with _Z, where the lookup gives the names of the source).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.hpp"
#include "process.hpp"
#include "runner.hpp"
#include "tools.hpp"

namespace {

struct ANSWER {
    std::string routine, file;
    int line = 0;
};

std::ostream& operator<<(std::ostream& out, const ANSWER& answer) {
    return out << (answer.routine.empty() ? "-" : answer.routine) << " " << (answer.file.empty() ? "-" : answer.file)
               << ":" << answer.line;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

// addr2line -a -f -i: each address, then routine and "file:line" for the
// innermost routine first and for each routine it was inlined into. "??" and
// "?" are no answer; a discriminator is no part of the line.
std::vector<ANSWER> innermost_answers(const std::vector<std::string>& lines) {
    std::vector<ANSWER> answers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("0x", 0) != 0 || i + 2 >= lines.size()) continue;
        ANSWER answer;
        answer.routine = lines[i + 1] == "??" ? "" : lines[i + 1];
        const std::string place = lines[i + 2].substr(0, lines[i + 2].find(" ("));
        const std::size_t colon = place.rfind(':');
        answer.file = place.substr(0, colon);
        if (answer.file == "??") answer.file.clear();
        answer.line = colon == std::string::npos ? 0 : std::atoi(place.c_str() + colon + 1);
        answers.push_back(answer);
    }
    return answers;
}

// The lookup leaves a name relative where the debug information does, as
// the report prints it; addr2line puts the unit's compilation directory
// before it, which for this project's own sources is the project's folder.
bool same_file(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    if (ours.empty() || ours.front() == '/') return false;
    const std::string project = std::string(PROJECT_SOURCE_DIR) + "/";
    if (theirs.rfind(project, 0) == 0) return theirs == project + ours;
    const std::string tail = "/" + ours;
    return theirs.size() > tail.size() && theirs.compare(theirs.size() - tail.size(), tail.size(), tail) == 0;
}

// A 32-bit Windows routine called as stdcall has "@" and its arguments'
// bytes behind its name in the symbol table, from which the judges name it;
// the debug information records the name alone.
std::string without_stdcall_suffix(const std::string& name) {
    const std::size_t at = name.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == name.size()) return name;
    for (std::size_t i = at + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, at);
}

// File and line those of the judge's innermost routine; the routine too,
// where the judge names it by its plain name.
bool agrees(const ANSWER& ours, const ANSWER& theirs) {
    const bool plain_name = theirs.routine.rfind("_Z", 0) != 0;
    return same_file(ours.file, theirs.file) && ours.line == theirs.line &&
           (!plain_name || ours.routine == without_stdcall_suffix(theirs.routine));
}

struct JUDGE {
    std::string tool;
    std::vector<ANSWER> answers;
    int differing = 0;
};

TEST(WindowsSourcePlaces, AgreeWithAnAddr2line) {
    const std::string program = testsupport::program_from("CIJFERMENGER_SOURCE_PLACES", "");
    if (program.empty()) GTEST_SKIP() << "no Windows program named: the Windows build runs this test";
    const std::string addr2line = testsupport::addr2line_path();
    ASSERT_FALSE(addr2line.empty()) << "no addr2line for the Windows program";

    const testsupport::RunResult ran = testsupport::run(program, "", {.timeout_seconds = 600});
    ASSERT_EQ(ran.exit_status, 0) << ran.error;
    std::vector<std::string> addresses;
    std::vector<ANSWER> ours;
    for (const std::string& line : lines_of(ran.output)) {
        const std::vector<std::string> fields = fields_of(line);
        ASSERT_EQ(fields.size(), 4u) << line;
        addresses.push_back("0x" + fields[0]);
        ours.push_back(ANSWER{fields[1], fields[2], std::atoi(fields[3].c_str())});
    }
    ASSERT_GT(addresses.size(), 1500u);

    // The judges read the program without its symbols, which they would
    // take routines and files from where the debug information names none.
    const std::string scratch = testsupport::make_scratch_dir("source_places");
    ASSERT_FALSE(scratch.empty());
    const std::string judged_file = scratch + "/source_places.exe";
    const testsupport::RunResult stripped =
        testsupport::run(testsupport::strip_path(), "",
                         {.args = {"--strip-all", "--keep-section=.debug_*", "-o", judged_file, program}});
    ASSERT_EQ(stripped.exit_status, 0) << stripped.error;

    // MinGW's binutils, and LLVM's reader where installed: each errs at
    // times where the other does not.
    std::string list;
    for (const std::string& address : addresses) list += address + "\n";
    std::vector<JUDGE> judges;
    for (const std::string& tool : {addr2line, std::string(LLVM_ADDR2LINE_PATH)}) {
        if (tool.empty()) continue;
        const testsupport::RunResult judged =
            testsupport::run(tool, list, {.args = {"-a", "-f", "-i", "-e", judged_file}, .timeout_seconds = 600});
        ASSERT_EQ(judged.exit_status, 0) << tool << ": " << judged.error;
        judges.push_back(JUDGE{tool.substr(tool.rfind('/') + 1), innermost_answers(lines_of(judged.output))});
        ASSERT_EQ(judges.back().answers.size(), addresses.size()) << tool;
    }
    testsupport::remove_scratch_dir(scratch);

    int located = 0;
    int routines_compared = 0;
    int differing = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        bool agreed = false;
        for (JUDGE& judge : judges) {
            const bool same = agrees(ours[i], judge.answers[i]);
            judge.differing += same ? 0 : 1;
            agreed |= same;
        }
        if (!agreed && ++differing <= 10) {
            std::ostringstream answers;
            for (const JUDGE& judge : judges) answers << ", " << judge.tool << " " << judge.answers[i];
            ADD_FAILURE() << "at " << addresses[i] << ": lookup " << ours[i] << answers.str();
        }
        const std::string& named = judges.front().answers[i].routine;
        if (!named.empty() && named.rfind("_Z", 0) != 0) ++routines_compared;
        if (ours[i].line != 0) ++located;
    }
    EXPECT_EQ(differing, 0) << "of " << addresses.size() << " addresses";
    // The runtime's reader is a good part of the program's code: not a run
    // of empty answers, and plain names among the routines.
    EXPECT_GT(located, static_cast<int>(addresses.size()) / 4);
    EXPECT_GT(routines_compared, 0);
    std::printf("%zu addresses, %d located, %d routines compared by name; %d where no judge agrees",
                addresses.size(), located, routines_compared, differing);
    for (const JUDGE& judge : judges) std::printf(", %d where %s differs", judge.differing, judge.tool.c_str());
    std::printf("\n");
}

}  // namespace
