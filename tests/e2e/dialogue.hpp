// What the end-to-end tests compare with: the program's texts and the shape
// of its error report (from the test support), and what they need to know
// about the source.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "program_texts.hpp"
#include "report_shape.hpp"

namespace e2e {

using namespace texts;

// The line numbers (from 1) of the read statements that read a number, in
// the order they stand in the source: the lines the error report must name.
inline std::vector<int> number_read_lines() {
    std::ifstream source(std::string(CIJFERMENGER_SOURCE_DIR) + "/" + report::MAIN.source);
    std::vector<int> lines;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find("read_sint(") != std::string::npos) lines.push_back(number);
    return lines;
}

}  // namespace e2e
