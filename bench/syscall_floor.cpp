// The least that any program with our channels must do for a run: read all of
// standard input in reads of 256 bytes and write the given number of output
// bytes in writes of 256 (the last one shorter). Nothing else: no parsing, no
// formatting. Its CPU time is the floor that the benchmark holds the program
// against.
//
//   syscall_floor OUTPUT_BYTES  < input > output
//
// Only C library calls, so that it loads what the program loads (the C
// library alone) and its start-up costs the same.

#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char* end = nullptr;
    unsigned long long output_bytes = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') return 2;

    char buffer[256];
    for (;;) {
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) return 1;
    }

    std::memset(buffer, 'x', sizeof buffer);
    while (output_bytes > 0) {
        size_t block = output_bytes < sizeof buffer ? output_bytes : sizeof buffer;
        if (::write(1, buffer, block) != static_cast<ssize_t>(block)) return 1;
        output_bytes -= block;
    }
    return 0;
}
