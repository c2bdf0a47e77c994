// look_up: where addr2line puts an address of a program.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "process.hpp"
#include "tools.hpp"

namespace testsupport {

std::optional<SourcePlace> look_up(const std::string& program, unsigned long address) {
    const std::string tool = addr2line_path();
    if (tool.empty()) {
        ADD_FAILURE() << "no addr2line in this toolchain";
        return std::nullopt;
    }
    std::ostringstream hex;
    hex << "0x" << std::hex << address;
    const RunResult r = run(tool, "", {.args = {"-f", "-C", "-e", program, hex.str()}});
    // The routine on the first line, "file:line" on the second.
    static const std::regex said("(.*)\n(.*):([0-9]+)( \\(discriminator [0-9]+\\))?\n");
    std::smatch m;
    if (r.exit_status != 0 || !std::regex_match(r.output, m, said)) {
        ADD_FAILURE() << "addr2line -f -C -e " << program << " " << hex.str() << " gave status " << r.exit_status
                      << " and \"" << r.output << "\"" << r.error;
        return std::nullopt;
    }
    return SourcePlace{m[1], m[2], std::stoi(m[3])};
}

}  // namespace testsupport
