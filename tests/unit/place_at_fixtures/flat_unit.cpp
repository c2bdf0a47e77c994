// A unit whose code lies in .text alone: no main, nothing cold, nothing with
// vague linkage. Its entry then has one low address, and the ranges of what is
// inlined here are counted from it.
#include "shapes.hpp"

namespace {

unsigned weigh(unsigned value, int round) {
    unsigned weight = scramble(value, round & 3);
    while (weight > 1000u) weight = (weight >> 3) + rotate(weight, round);
    return weight;
}

}  // namespace

// Defined here, declared in the class that both units hold.
__attribute__((noinline)) unsigned Gauge::reading(int scale) const {
    return damp(level * static_cast<unsigned>(scale)) + rotate(level, scale);
}

int flat_sum(const unsigned* values, int count) {
    int total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<int>(weigh(values[i], i));
    return total;
}

unsigned flat_checksum(const char* text) {
    unsigned sum = 17;
    for (; *text != '\0'; ++text) sum = scramble(sum + static_cast<unsigned char>(*text), 2);
    return sum;
}
