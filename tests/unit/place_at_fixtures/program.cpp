// The program: main, a template instantiated twice, lambdas handed to a
// routine kept out of line, and a class the other unit holds too.
#include "shapes.hpp"

// Works in VALUE's own arithmetic: unsigned wraps around, double keeps fractions. The caller must
// supply at least count values; a count of 0 returns start.
template <typename VALUE>
VALUE fold(const VALUE* values, int count, VALUE start) {
    VALUE result = start;
    // scramble(0, 1) is 0, so the first round is start * 3 + values[0]: with argc 1, 5 * 3 + 37 =
    // 52.
    for (int i = 0; i < count; ++i) result = result * VALUE(3) + values[i] + VALUE(scramble(unsigned(i), 1));
    return result;
}

// Each lambda has a type of its own, so main's two calls make two separate instances.
template <typename STEP>
__attribute__((noinline)) unsigned repeat(int times, STEP step) {
    unsigned value = 1;
    for (int i = 0; i < times; ++i) value = step(value, i);
    return value;
}

int main(int argc, char** argv) {
    unsigned values[8];
    double halves[8];
    for (int i = 0; i < 8; ++i) {
        // Derived from argc, so that the results cannot be computed at compile time.
        values[i] = static_cast<unsigned>(argc * 37 + i);
        halves[i] = argc * 0.5 + i;
    }
    const unsigned folded = fold(values, argc + 7, 5u);
    const double averaged = fold(halves, argc + 7, 0.25);
    const unsigned stepped = repeat(argc * 100, [argc](unsigned value, int i) {
        return scramble(value + static_cast<unsigned>(argc), i & 3) ^ rotate(value, i);
    });
    // With argc 1 there are four rounds: 1, 5, 26, 132, 663.
    const unsigned counted = repeat(argc + 3, [](unsigned value, int i) { return value * 5u + static_cast<unsigned>(i); });
    const int summed = flat_sum(values, argc + 7);
    const unsigned checked = flat_checksum(argv[0]);
    const Gauge gauge{values[argc & 7]};
    const unsigned gauged = gauge.reading(argc) ^ gauge.damp(checked);
    // Every result goes into the exit status, so none of the calls can be dropped as unused.
    return static_cast<int>(folded ^ stepped ^ counted ^ checked ^ gauged) + summed + static_cast<int>(averaged);
}
