// Plain models of what the fuzzers hold the runtime to: the value of a
// whole-number token, reading numbers from a channel fed in chunks, the
// formatting of output items, and the dialogue's text for a given input
// (from the program's texts in the test support).
// Written apart from the runtime and as directly as the rules read, with wide
// arithmetic instead of the runtime's 32-bit bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "program_texts.hpp"

namespace fuzzref {

// --- Whole numbers --------------------------------------------------------

struct Number {
    std::int32_t value = 0;  // 0 when the token is no number
    std::int32_t code = 0;   // 0, or the 1-based position of the first character not taken
};

inline int digit_of(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A token as read_sint collects it (bytes above 32 only): optional sign, optional
// base prefix, then digits of the base. Decimal numbers must lie in the 32-bit
// signed range; binary, octal and hexadecimal ones may reach 4294967295 and
// give that bit pattern, negated by a minus sign.
inline Number whole_number(const std::string& token) {
    std::size_t i = 0;
    bool minus = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        minus = token[i] == '-';
        ++i;
    }
    int base = 10;
    if (token.compare(i, 2, "0x") == 0 || token.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < token.size()) {
        switch (token[i]) {
            case '$': case 'x': case 'X': base = 16; ++i; break;
            case '%': base = 2; ++i; break;
            case '&': base = 8; ++i; break;
            default: break;
        }
    }
    const auto position = [](std::size_t index) { return static_cast<std::int32_t>(index + 1); };
    if (i == token.size()) return {0, position(i)};  // no digit at all

    const std::uint64_t limit = base != 10 ? 4294967295u : (minus ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;  // never beyond limit * 16 + 15: it stops at the first digit too many
    for (; i < token.size(); ++i) {
        const int d = digit_of(static_cast<unsigned char>(token[i]));
        if (d < 0 || d >= base) return {0, position(i)};
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (magnitude > limit) return {0, position(i)};
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    return {static_cast<std::int32_t>(minus ? 0u - bits : bits), 0};
}

// --- Reading from a channel ------------------------------------------------

// What one OS read hands the channel: some bytes (none: the end of input), or a failure.
struct Chunk {
    bool fails = false;
    std::string bytes;
};

// The code a failed OS read leaves (an OS error number passed on as it is).
inline constexpr std::uint16_t READ_FAILURE_CODE = 161;
inline constexpr std::uint16_t INVALID_NUMBER = 106;
inline constexpr unsigned char CTRL_Z = 26;

// A channel open for input, fed chunk by chunk; when the chunks are used up,
// every further read delivers nothing. Mirrors the operations' effects on the
// read position, the pending code and the count of OS reads.
class Reader {
  public:
    explicit Reader(std::deque<Chunk> chunks) : chunks_(std::move(chunks)) {}

    std::uint16_t code = 0;      // the pending code
    bool ended = false;          // the last read_sint found no number but the end of input
    bool number_ended_by_end = false;  // the last read_sint's number ended at the end of input
    std::size_t os_reads = 0;    // refills so far
    std::size_t pos = 0;         // read position in the bytes of the last refill
    std::string bytes;           // what the last refill delivered

    bool exhausted() const { return pos >= bytes.size(); }
    bool at_ctrl_z() const { return !exhausted() && static_cast<unsigned char>(bytes[pos]) == CTRL_Z; }
    bool chunks_left() const { return !chunks_.empty(); }

    std::int32_t read_sint() {
        ended = false;
        number_ended_by_end = false;
        if (code != 0) return 0;
        if (exhausted()) refill();
        // Skip bytes up to 32 (blanks, line ends, control bytes); taking the
        // last byte delivered refills at once.
        while (!exhausted() && !at_ctrl_z() && separator()) take();
        std::string token;
        while (!exhausted() && !at_ctrl_z() && !separator() && token.size() < 255) token += take();
        if (token.empty()) {
            ended = true;
            return 0;
        }
        number_ended_by_end = exhausted();
        const Number n = whole_number(token);
        if (n.code != 0) code = INVALID_NUMBER;
        return n.value;
    }

    void readln_end() {
        const bool line_already_ended = number_ended_by_end;
        number_ended_by_end = false;
        if (code != 0) return;
        if (line_already_ended) return;  // that end of input is the line's end
        if (exhausted()) refill();
        if (exhausted() || at_ctrl_z()) return;
        for (;;) {
            const char c = bytes[pos++];
            if (c == '\n') return;
            if (exhausted()) {
                refill();
                if (exhausted()) return;
            }
            if (at_ctrl_z()) return;
            if (c == '\r') {
                if (bytes[pos] == '\n') ++pos;
                return;
            }
        }
    }

  private:
    bool separator() const { return static_cast<unsigned char>(bytes[pos]) <= 32; }

    char take() {
        const char c = bytes[pos++];
        if (exhausted()) refill();
        return c;
    }

    void refill() {
        ++os_reads;
        pos = 0;
        bytes.clear();
        if (chunks_.empty()) return;
        Chunk next = std::move(chunks_.front());
        chunks_.pop_front();
        if (next.fails) code = READ_FAILURE_CODE;
        else bytes = std::move(next.bytes);
    }

    std::deque<Chunk> chunks_;
};

// --- Output items ----------------------------------------------------------

// A text right-aligned in a field: blanks in front when the width exceeds its
// length, never cut.
inline std::string in_field(std::int32_t width, const std::string& text) {
    const std::int64_t blanks = static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size());
    return std::string(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ') + text;
}

// --- The dialogue ------------------------------------------------------------

struct Dialogue {
    std::string output;  // all that the dialogue itself writes
    int status = 0;      // 0, or 106 (then the error report follows the output)
};

// What the dialogue writes for the input, delivered over a pipe: numbers are
// answered until a negative one, the end of input or a bad number.
inline Dialogue dialogue(const std::string& input) {
    Reader in({Chunk{false, input}});
    Dialogue d;
    std::vector<std::int64_t> replies;
    for (;;) {
        const std::int32_t n = in.read_sint();
        if (in.code != 0) {
            d.output = texts::dialogue_until_prompt(replies);
            d.status = in.code;
            return d;
        }
        if (!in.ended) in.readln_end();
        if (n < 0 || in.ended) break;
        replies.push_back(texts::reply_to(n));
    }
    d.output = texts::whole_dialogue(replies);
    return d;
}

}  // namespace fuzzref
