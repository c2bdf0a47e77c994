// Small routines that the optimiser inlines into their callers, from a file
// of their own so that the line table names two files.
#pragma once

static inline unsigned rotate(unsigned value, int by) { return (value << (by & 31)) | (value >> ((32 - by) & 31)); }

static inline unsigned scramble(unsigned value, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        value = rotate(value * 2654435761u, i + 3);
        if (value & 4) value ^= 0x5bd1e995u;
        else value += static_cast<unsigned>(i) * 7u;
    }
    return value;
}

// A class both units declare alike: where equal entries of several units are
// merged into one unit of their own, the routines' names lie in another unit
// than their code.
struct Gauge {
    unsigned level;
    unsigned reading(int scale) const;
    unsigned damp(unsigned value) const { return ((value + level) >> 1) | (level & 3u); }
};

int flat_sum(const unsigned* values, int count);
unsigned flat_checksum(const char* text);
