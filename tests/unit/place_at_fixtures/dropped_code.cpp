// A unit the program does not use: the linker drops its large routine when it
// collects unused sections, and the routine's range in the debug information
// is left to start at 0, over the code that stays.
#define STEP(n) value = value * 31u + (n) + table[(value + (n)) & 63];
#define STEPS8(n) STEP(n) STEP(n + 1) STEP(n + 2) STEP(n + 3) STEP(n + 4) STEP(n + 5) STEP(n + 6) STEP(n + 7)
#define STEPS64(n) STEPS8(n) STEPS8(n + 8) STEPS8(n + 16) STEPS8(n + 24) STEPS8(n + 32) STEPS8(n + 40) STEPS8(n + 48) STEPS8(n + 56)
#define STEPS512(n) STEPS64(n) STEPS64(n + 64) STEPS64(n + 128) STEPS64(n + 192) STEPS64(n + 256) STEPS64(n + 320) STEPS64(n + 384) STEPS64(n + 448)

unsigned unused_digest(volatile const unsigned* table, unsigned value) {
    STEPS512(0) STEPS512(512) STEPS512(1024) STEPS512(1536)
    return value;
}

