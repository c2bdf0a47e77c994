// What the dialogue writes, built up from its own texts: the one copy that
// every test, fuzzer and benchmark compares the program's output with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace texts {

inline const std::string CRLF = "\r\n";
inline const std::string INTRO = "Zoek uit wat de Cijfermenger doet, bijv. met 300 ...";
inline const std::string FIRST_PROMPT = "Geef een natuurlijk getal (< 0 stopt): ";
inline const std::string REFUSAL = "Zoek die zelf maar uit!";
inline const std::string RESULT_TEXT = "Het mengresultaat is ";
inline const std::string NEXT_PROMPT = "Geef nog een natuurlijk getal (< 0 stopt): ";
inline const std::string CLOSING = "Weet je nu wat de Cijfermenger doet?";
inline const std::string EXIT_PROMPT = "Tik <return> om programma te verlaten: ";

inline const std::string CLOSING_AND_EXIT_PROMPT = CLOSING + CRLF + EXIT_PROMPT;

// A reply that is the refusal line rather than an answer line.
inline constexpr std::int64_t REFUSED = -1;

// The mixing result: the number whose binary digits are those of n in
// reverse order, read as the rule is worded (collect the digits, lowest
// first, then read them back).
inline std::int64_t mixed(std::int64_t n) {
    std::string digits;  // lowest bit first
    for (; n > 0; n /= 2) digits += static_cast<char>('0' + n % 2);
    std::int64_t result = 0;
    for (char d : digits) result = result * 2 + (d - '0');
    return result;
}

// What the dialogue answers to a number that is not negative.
inline std::int64_t reply_to(std::int64_t n) { return n == 300 ? REFUSED : mixed(n); }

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

// A whole normal run on a pipe or file: the replies, then the closing question
// and the exit prompt.
inline std::string whole_dialogue(const std::vector<std::int64_t>& replies) {
    return dialogue_until_prompt(replies) + CLOSING_AND_EXIT_PROMPT;
}

}  // namespace texts
