// Text whose bytes show where each came from, for comparing what left a
// channel's buffer with what went in.
#pragma once

#include <string>

// Text of the given length, the letters a to z over and over, starting at
// the letter from.
inline std::string letters(int length, int from = 0) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + (from + i) % 26);
    return text;
}
