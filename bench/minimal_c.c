/* The floor for the runtime's own work: the same dialogue written as a minimal
 * C program, with the same system calls (one read of up to 256 bytes per
 * refill, one write per full block of 256 bytes, the rest at the end) and the
 * same texts and mixing loop, but none of the runtime: no channel records, no
 * checks after each statement, a byte-at-a-time reader of plain decimal
 * numbers (an optional minus sign and digits; anything else ends the number)
 * and no error report.
 *
 *   minimal_c < input > output
 *
 * It gives the same output as the program for input of plain decimal numbers
 * from -2147483648 to 2147483647, one a line. */

#include <string.h>
#include <unistd.h>

static char in_buf[256];
static int in_pos, in_end;
static char out_buf[256];
static int out_pos;

static int refill(void) {
    ssize_t got = read(0, in_buf, sizeof in_buf);
    in_pos = 0;
    in_end = got > 0 ? (int)got : 0;
    return in_end;
}

/* The next byte, or -1 at the end of input (or a failed read). */
static inline int next_byte(void) {
    if (in_pos == in_end && refill() == 0) return -1;
    return (unsigned char)in_buf[in_pos++];
}

static void flush_block(void) {
    if (write(1, out_buf, sizeof out_buf) != (ssize_t)sizeof out_buf) _exit(101);
    out_pos = 0;
}

/* A full buffer leaves when more must go in. */
static void put_bytes_slow(const char *bytes, int count) {
    while (count > 0) {
        if (out_pos == (int)sizeof out_buf) flush_block();
        int n = (int)sizeof out_buf - out_pos;
        if (n > count) n = count;
        memcpy(out_buf + out_pos, bytes, (size_t)n);
        out_pos += n;
        bytes += n;
        count -= n;
    }
}

static inline void put_bytes(const char *bytes, int count) {
    if (count <= (int)sizeof out_buf - out_pos) {
        memcpy(out_buf + out_pos, bytes, (size_t)count);
        out_pos += count;
    } else {
        put_bytes_slow(bytes, count);
    }
}

#define PUT_TEXT(text) put_bytes(text, (int)sizeof(text) - 1)

static const char blanks[32] = "                                ";

/* value right-aligned in a field of width (at most 32 wider than its digits). */
static void put_int(int value, int width) {
    char digits[12];
    int first = 12;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    do {
        digits[--first] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--first] = '-';
    if (width > 12 - first) put_bytes(blanks, width - (12 - first));
    put_bytes(digits + first, 12 - first);
}

/* Skips bytes up to blank and reads a decimal number; the byte after it stays
 * unread. *ended at the end of input before any number. */
static int read_number(int *ended) {
    int c;
    do c = next_byte(); while (c >= 0 && c <= ' ');
    if (c < 0) {
        *ended = 1;
        return 0;
    }
    int negative = c == '-';
    if (negative) c = next_byte();
    unsigned value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (unsigned)(c - '0');
        c = next_byte();
    }
    if (c >= 0) --in_pos;
    return (int)(negative ? 0u - value : value);
}

/* Drops the rest of the line and its line end (LF, CR LF or CR). */
static void read_line_end(void) {
    for (;;) {
        int c = next_byte();
        if (c < 0 || c == '\n') return;
        if (c == '\r') {
            c = next_byte();
            if (c >= 0 && c != '\n') --in_pos;
            return;
        }
    }
}

int main(void) {
    int ended = 0;
    PUT_TEXT("Zoek uit wat de Cijfermenger doet, bijv. met 300 ...\r\n");
    PUT_TEXT("Geef een natuurlijk getal (< 0 stopt): ");
    int n = read_number(&ended);
    if (!ended) read_line_end();
    while (n >= 0 && !ended) {
        int h = n, r = 0;
        while (h > 0) {
            r = 2 * r + h % 2;
            h = h / 2;
        }
        if (n == 300) {
            PUT_TEXT("Zoek die zelf maar uit!\r\n");
        } else {
            put_bytes(blanks, 10);
            PUT_TEXT("Het mengresultaat is ");
            put_int(r, 25);
            PUT_TEXT("\r\n");
        }
        PUT_TEXT("Geef nog een natuurlijk getal (< 0 stopt): ");
        n = read_number(&ended);
        if (!ended) read_line_end();
    }
    PUT_TEXT("Weet je nu wat de Cijfermenger doet?\r\n");
    PUT_TEXT("Tik <return> om programma te verlaten: ");
    read_line_end();
    if (out_pos > 0 && write(1, out_buf, (size_t)out_pos) != (ssize_t)out_pos) return 101;
    return 0;
}
