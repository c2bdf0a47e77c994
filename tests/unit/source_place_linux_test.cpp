// The line lookup against GCC's libbacktrace, which reads the same debug
// information its own way: over the code of this test program (the runtime
// at -g1, these tests at -g with everything inlined, libraries without debug
// information), both must give the same file and line, and the same routine.
// libbacktrace names a routine by its linkage name, the lookup by the name
// the source gives it: they are the same routine when the linkage name,
// demangled, calls it so. libbacktrace at times passes over an inlined
// routine that holds the address; where the routines differ, a third reader
// must name ours: binutils' addr2line or LLVM's (each passes over some that
// the other sees).
#include <backtrace.h>
#include <cxxabi.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform.hpp"
#include "elf_code.hpp"

namespace {

struct PLACE {
    bool known = false;
    std::string routine, file;
    int line = 0;
};

int on_location(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* place = static_cast<PLACE*>(data);
    place->routine = function != nullptr ? function : "";
    place->file = file != nullptr ? file : "";
    place->line = line;
    return 1;  // the innermost routine, as the report takes it
}

void on_error(void* data, const char* message, int) {
    ADD_FAILURE() << "libbacktrace: " << message;
    static_cast<PLACE*>(data)->known = false;
}

PLACE theirs(backtrace_state* state, std::uintptr_t pc) {
    PLACE place;
    place.known = true;
    backtrace_pcinfo(state, pc, on_location, on_error, &place);
    return place;
}

PLACE ours(std::uintptr_t pc) {
    console::platform::SOURCEPLACE found{};
    PLACE place;
    place.known = console::platform::lookup_source_place(pc, found);
    place.routine = found.routine != nullptr ? found.routine : "";
    place.file = found.file != nullptr ? found.file : "";
    place.line = found.line;
    return place;
}

// This program's file, by its path: under qemu-user another process's
// /proc/<pid>/exe names the emulator, and only this process's own link is
// this program.
std::string own_file() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("/proc/self/exe");
}

// The innermost routine an addr2line names at the address as linked.
std::string addr2line_routine(const std::string& tool, std::uintptr_t linked) {
    if (tool.empty()) return "(no addr2line)";
    static const std::string program = own_file();
    char command[4608];
    std::snprintf(command, sizeof command, "'%s' -f -i -e '%s' 0x%lx", tool.c_str(), program.c_str(),
                  static_cast<unsigned long>(linked));
    FILE* output = popen(command, "r");
    if (output == nullptr) return "(addr2line not run)";
    char line[4096] = "";
    if (std::fgets(line, sizeof line, output) == nullptr) line[0] = '\0';
    pclose(output);
    std::string routine(line);
    while (!routine.empty() && routine.back() == '\n') routine.pop_back();
    return routine;
}

// A routine's name without the template arguments that end it:
// "max<long unsigned int>" is max, "operator<< <char>" operator<<.
std::string without_arguments(const std::string& name) {
    const bool bare_operator = name.rfind("operator", 0) == 0 && name.find(' ') == std::string::npos;
    if (name.empty() || name.back() != '>' || bare_operator) return name;
    int depth = 0;
    for (std::size_t at = name.size(); at-- > 0;) {
        if (name[at] == '>') ++depth;
        if (name[at] == '<' && --depth == 0) {
            const std::size_t end = at > 0 && name[at - 1] == ' ' ? at - 1 : at;
            return name.substr(0, end);
        }
    }
    return name;
}

// Whether a judge's linkage name is the routine the lookup names: the same
// text, or a demangled name that calls it so, its template arguments aside
// (the debug information and the demangler spell types apart: "long unsigned
// int", "unsigned long"): "program::main()" is main, "unsigned long const&
// std::max<unsigned long>(...)" is max<long unsigned int>.
bool same_routine(const std::string& ours, const std::string& linkage) {
    if (ours == linkage) return true;
    if (ours.empty()) return false;
    // GCC's unified constructors and destructors (C4, D4), which the
    // demangler does not know, read as the complete ones.
    std::string known = linkage;
    for (const char* unified : {"C4E", "D4E", "C4I", "D4I"}) {
        for (std::size_t at = known.find(unified); at != std::string::npos; at = known.find(unified, at + 1))
            known[at + 1] = '1';
    }
    int status = -1;
    char* demangled = abi::__cxa_demangle(known.c_str(), nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr) return false;
    const std::string text(demangled);
    std::free(demangled);
    const std::string name = without_arguments(ours);
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool begins = at == 0 || text[at - 1] == ':' || text[at - 1] == ' ';
        std::size_t behind = at + name.size();
        if (text.compare(behind, 2, " <") == 0) ++behind;  // "operator<< <char>"
        if (begins && behind < text.size() && (text[behind] == '(' || text[behind] == '<' || text[behind] == '['))
            return true;
    }
    return false;
}

// The program's code, as loaded.
void code_section(std::uintptr_t& start, std::uintptr_t& end) {
    const elf_code::CODE code = elf_code::code_of(elf_code::file_bytes("/proc/self/exe"));
    start = console::platform::own_image().displacement + code.address;
    end = start + code.bytes.size();
}

TEST(SourcePlace, AgreesWithLibbacktraceAcrossTheCode) {
    backtrace_state* state = backtrace_create_state("/proc/self/exe", 0, nullptr, nullptr);
    ASSERT_NE(state, nullptr);
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    code_section(start, end);
    ASSERT_LT(start, end);
    // About 4,000 addresses, at an odd step so that every offset within an
    // instruction comes up.
    const std::uintptr_t step = ((end - start) / 4000) | 1;
    const std::uintptr_t displacement = console::platform::own_image().displacement;
    int located = 0;
    int differing = 0;
    for (std::uintptr_t pc = start; pc < end; pc += step) {
        const PLACE expected = theirs(state, pc);
        const PLACE found = ours(pc);
        ASSERT_TRUE(found.known);
        const bool routine_agrees =
            same_routine(found.routine, expected.routine) ||
            same_routine(found.routine, addr2line_routine(ADDR2LINE_PATH, pc - displacement)) ||
            same_routine(found.routine, addr2line_routine(LLVM_ADDR2LINE_PATH, pc - displacement));
        if (!routine_agrees || found.file != expected.file || found.line != expected.line) {
            if (++differing <= 10) {
                ADD_FAILURE() << std::hex << "at 0x" << pc - start << std::dec << ": " << found.routine << " "
                              << found.file << ":" << found.line << ", libbacktrace " << expected.routine << " "
                              << expected.file << ":" << expected.line;
            }
        }
        if (found.line != 0) ++located;
    }
    EXPECT_EQ(differing, 0);
    // The runtime and these tests are a good part of the code: not a run of empty answers.
    EXPECT_GT(located, 300);
}

}  // namespace
