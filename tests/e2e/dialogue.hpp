// What the program writes, built up from its own texts, for comparing whole
// outputs byte for byte; and what the tests need to know about the source.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

inline const std::string CRLF = "\r\n";
inline const std::string INTRO = "Zoek uit wat de Cijfermenger doet, bijv. met 300 ...";
inline const std::string FIRST_PROMPT = "Geef een natuurlijk getal (< 0 stopt): ";
inline const std::string REFUSAL = "Zoek die zelf maar uit!";
inline const std::string RESULT_TEXT = "Het mengresultaat is ";
inline const std::string NEXT_PROMPT = "Geef nog een natuurlijk getal (< 0 stopt): ";
inline const std::string CLOSING = "Weet je nu wat de Cijfermenger doet?";
inline const std::string EXIT_PROMPT = "Tik <return> om programma te verlaten: ";

// A reply that is the refusal line rather than an answer line.
inline constexpr std::int64_t REFUSED = -1;

// Ten blanks, the result text, the result right-aligned in 25 columns.
inline std::string answer_line(std::int64_t result, const std::string& line_end = CRLF) {
    const std::string digits = std::to_string(result);
    return std::string(10, ' ') + RESULT_TEXT + std::string(25 - digits.size(), ' ') + digits + line_end;
}

inline std::string reply_line(std::int64_t reply, const std::string& line_end = CRLF) {
    return reply == REFUSED ? REFUSAL + line_end : answer_line(reply, line_end);
}

// From the intro line up to and including the prompt after the last reply.
inline std::string dialogue_until_prompt(const std::vector<std::int64_t>& replies) {
    std::string text = INTRO + CRLF + FIRST_PROMPT;
    for (std::int64_t reply : replies) text += reply_line(reply) + NEXT_PROMPT;
    return text;
}

inline const std::string CLOSING_AND_EXIT_PROMPT = CLOSING + CRLF + EXIT_PROMPT;

// A whole normal run on a pipe or file: the replies, then the closing question
// and the exit prompt.
inline std::string whole_dialogue(const std::vector<std::int64_t>& replies) {
    return dialogue_until_prompt(replies) + CLOSING_AND_EXIT_PROMPT;
}

// The line numbers (from 1) of the read statements that read a number, in
// the order they stand in the source: the lines the error report must name.
inline std::vector<int> number_read_lines() {
    std::ifstream source(std::string(CIJFERMENGER_SOURCE_DIR) + "/scrambler/Cijfermenger.cpp");
    std::vector<int> lines;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find("read_sint(") != std::string::npos) lines.push_back(number);
    return lines;
}

}  // namespace e2e
