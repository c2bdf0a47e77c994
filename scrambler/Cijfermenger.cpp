// De Cijfermenger: a number puzzle. It answers every natural number with its
// mixing result; the player's task is to find out what it does.
//
// Every write and read statement stands on a line of its own, with all of
// its calls: the error report names the statement by its line.

#include <cstdint>

#include "console/program_end.hpp"
#include "console/read.hpp"
#include "console/startup.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"

using namespace console;

namespace program {

std::int32_t N;  // the number last read
std::int32_t H;  // what is left of N to mix
std::int32_t R;  // the mixing result

namespace {

constexpr char INTRO[] = "Zoek uit wat de Cijfermenger doet, bijv. met 300 ...";
constexpr char FIRST_PROMPT[] = "Geef een natuurlijk getal (< 0 stopt): ";
constexpr char REFUSAL[] = "Zoek die zelf maar uit!";
constexpr char LEAD_IN[] = "";
constexpr char RESULT[] = "Het mengresultaat is ";
constexpr char NEXT_PROMPT[] = "Geef nog een natuurlijk getal (< 0 stopt): ";
constexpr char CLOSING_QUESTION[] = "Weet je nu wat de Cijfermenger doet?";
constexpr char EXIT_PROMPT[] = "Tik <return> om programma te verlaten: ";

}  // namespace

void main() {
    start_runtime();
    { TEXTREC& t = get_output(); write_chars(0, t, INTRO, high_index(INTRO)); io_check(); writeln_end(t); io_check(); }
    { TEXTREC& t = get_output(); write_chars(0, t, FIRST_PROMPT, high_index(FIRST_PROMPT)); io_check(); write_end(t); io_check(); }
    { TEXTREC& t = get_input(); read_sint(t, N); io_check(); if (!input_ended(t)) { readln_end(t); io_check(); } }
    // The end of input ends the dialogue as a negative number does.
    while (N >= 0 && !input_ended(get_input())) {
        H = N;
        R = 0;
        while (H > 0) {
            R = 2 * R + H % 2;
            H = H / 2;
        }
        if (N == 300) {
            { TEXTREC& t = get_output(); write_chars(0, t, REFUSAL, high_index(REFUSAL)); io_check(); writeln_end(t); io_check(); }
        } else {
            { TEXTREC& t = get_output(); write_chars(10, t, LEAD_IN, high_index(LEAD_IN)); io_check(); write_chars(0, t, RESULT, high_index(RESULT)); io_check(); write_sint(25, t, R); io_check(); writeln_end(t); io_check(); }
        }
        { TEXTREC& t = get_output(); write_chars(0, t, NEXT_PROMPT, high_index(NEXT_PROMPT)); io_check(); write_end(t); io_check(); }
        { TEXTREC& t = get_input(); read_sint(t, N); io_check(); if (!input_ended(t)) { readln_end(t); io_check(); } }
    }
    { TEXTREC& t = get_output(); write_chars(0, t, CLOSING_QUESTION, high_index(CLOSING_QUESTION)); io_check(); writeln_end(t); io_check(); }
    { TEXTREC& t = get_output(); write_chars(0, t, EXIT_PROMPT, high_index(EXIT_PROMPT)); io_check(); write_end(t); io_check(); }
    { TEXTREC& t = get_input(); readln_end(t); io_check(); }
    DO_EXIT();
}

}  // namespace program
