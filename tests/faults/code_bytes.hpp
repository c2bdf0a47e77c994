// The fault program's code bytes as the toolchain's objdump shows them: for
// the tests that check which instruction a report's error address names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "fault_runs.hpp"
#include "tools.hpp"

namespace faults {

// The program file's objdump: the toolchain's, beside its addr2line; "" when
// there is none.
inline std::string objdump_path() {
    const std::string addr2line = testsupport::addr2line_path();
    const std::string tool = "addr2line";
    if (!addr2line.ends_with(tool)) return "";
    const std::string objdump = addr2line.substr(0, addr2line.size() - tool.size()) + "objdump";
    return std::filesystem::exists(objdump) ? objdump : "";
}

// The byte of the program's code at a linked address, as objdump's
// disassembly shows it ("ce"); "" when it shows none there.
inline std::string code_byte_at(const std::string& objdump, unsigned long address) {
    std::ostringstream from, to;
    from << "--start-address=0x" << std::hex << address;
    to << "--stop-address=0x" << std::hex << address + 1;
    const auto r = testsupport::run(objdump, "", {.args = {"-d", from.str(), to.str(), PROGRAM}});
    EXPECT_EQ(r.exit_status, 0) << r.error;
    static const std::regex line("^ *([0-9a-f]+):\\t([0-9a-f]{2}) ");
    std::istringstream lines(r.output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line) && std::stoul(m[1], nullptr, 16) == address) return m[2];
    }
    ADD_FAILURE() << "no code byte at " << std::hex << address << " in:\n" << r.output;
    return "";
}

}  // namespace faults
