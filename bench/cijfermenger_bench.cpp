// Measures the program from the outside, started as a shell starts it, with
// regular files as standard input and output:
//
//  1. throughput over a million numbers, the child's CPU time (user+sys from
//     wait4) beside the bare reads and writes of 256 bytes that its channels
//     must make (syscall_floor) and beside the same dialogue as a minimal C
//     program with the same system calls (minimal_c), and the system calls
//     counted with strace;
//  2. start-up: a minimal run ("-1", Return), and strace's list of the files
//     that a normal run and an error stop open;
//  3. an error stop with its report beside a normal run, wall time;
//  4. peak memory (max RSS) of small runs and of the million-number run;
//  5. instructions executed (callgrind), which other load does not disturb,
//     per number also of the minimal C program.
//
// Every figure is a median over repeated runs, interleaved so that the load
// of other work on the machine falls on all contenders alike. The heap
// allocation check is the test e2e_heap (tests/e2e/heap_test.cpp).
//
//   cijfermenger_bench --program PATH --floor PATH --minimal PATH [--workdir DIR]
//                      [--numbers N] [--runs N] [--small-runs N] [--no-strace]

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.hpp"
#include "program_texts.hpp"
#include "report_shape.hpp"
#include "support.hpp"
#include "tools.hpp"

namespace {

// Measures one program against two reference programs and prints the results as Markdown tables,
// checking each contender's output before its timings count. The options pass by reference through
// the phases that main runs in a set order, because later phases reuse files that earlier ones
// leave in the work directory. The throughput phase creates the large input and hands its path and
// byte counts on in a Throughput; the small runs then write the short inputs that the instruction
// counts read again. A wrong exit status or wrong output throws, which ends the whole bench with
// status 1, while a missed aim is only printed.
struct Options {
    std::string program;
    std::string floor;
    std::string minimal;  // the dialogue as a minimal C program
    std::string workdir;
    std::size_t numbers = 1000000;
    int runs = 15;
    int small_runs = 201;
    bool strace = true;
};

// Unknown arguments, missing values and unparsable numbers all end in an exception, which main
// turns into a message and status 1. When an option is repeated, the last one wins.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference and advances it, so the loop's own ++i then steps past the
        // value. With "--runs 5" at positions 3 and 4, the call returns "5" and leaves i at 4. It
        // may be called only once per option, since each call consumes an argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--program") o.program = value();
        else if (a == "--floor") o.floor = value();
        else if (a == "--minimal") o.minimal = value();
        else if (a == "--workdir") o.workdir = value();
        else if (a == "--numbers") o.numbers = std::stoul(value());
        else if (a == "--runs") o.runs = std::stoi(value());
        else if (a == "--small-runs") o.small_runs = std::stoi(value());
        else if (a == "--no-strace") o.strace = false;
        else throw std::runtime_error("unknown argument " + a);
    }
    if (o.program.empty() || o.floor.empty() || o.minimal.empty())
        throw std::runtime_error("--program, --floor and --minimal are needed");
    // At least one run is needed because the medians, minima and maxima are taken over the
    // collected figures, and min_of and max_of dereference an iterator that is not valid for an
    // empty vector.
    if (o.runs < 1 || o.small_runs < 1) throw std::runtime_error("the run counts must be positive");
    return o;
}

// Puts a comma before each digit that has a multiple of three digits left, counting itself, but
// not before the first. For 1234567 the commas come at i = 1 (six left) and i = 4 (three left),
// which gives "1,234,567".
std::string grouped(unsigned long long n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Returns -1 when stat fails, a value no real size can have, so a missing output file also fails
// the comparisons with an expected size.
long long file_size(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The figures of one contender over its repeated runs.
struct Series {
    // Times in seconds. The four vectors grow together in add, so index i is the same run in each,
    // and the ratios per round and per pair rely on that.
    std::vector<double> wall, cpu, user, sys;
    void add(const bench::ChildRun& r) {
        wall.push_back(r.wall_s);
        cpu.push_back(r.cpu_s());
        user.push_back(r.user_s);
        sys.push_back(r.sys_s);
    }
};

// The vector must not be empty; parse guarantees this by refusing run counts below 1.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Prints median, min and max after multiplying by scale: times are kept in seconds, so 1e3 turns
// 0.0125 into 12.500 ms. The one decimals argument applies to all three columns through the "*"
// precision.
void print_row(const char* name, const std::vector<double>& v, double scale, const char* unit, int decimals = 3) {
    std::printf("| %-34s | %10.*f | %10.*f | %10.*f | %s |\n", name, decimals, bench::median(v) * scale, decimals,
                min_of(v) * scale, decimals, max_of(v) * scale, unit);
}

void table_head() {
    std::printf("| %-34s | %10s | %10s | %10s | unit |\n", "", "median", "min", "max");
    // The 36 dashes cover the 34-character name column and the blank on either side of it; the
    // number columns are 10 wide, hence their 12 dashes.
    std::printf("|%s|------------|------------|------------|------|\n", std::string(36, '-').c_str());
}

// Called before a timed run of a contender is added to its series, so a run that failed or was
// killed by a signal stops the bench and never enters the medians. The text in what names the run
// in the error message.
void expect_status(const bench::ChildRun& run, int status, const std::string& what) {
    if (run.exit_status != status) {
        throw std::runtime_error(what + " ended with status " + std::to_string(run.exit_status) + " (signal " +
                                 std::to_string(run.signal) + "), expected " + std::to_string(status));
    }
}

// One line of strace's output, "PID name(args) = result".
struct Call {
    std::string name;
    std::string args;
    long long result = 0;
};

// Keeps the calls in the order of the trace and silently drops lines that do not have the shape of
// a finished call. A file that cannot be opened gives an empty list, not an error.
std::vector<Call> read_trace(const std::string& path) {
    std::vector<Call> calls;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // strace pads before the "=", and an error result ends in "(text)".
        std::size_t start = line.find_first_not_of("0123456789 ");
        std::size_t open = start == std::string::npos ? start : line.find('(', start);
        // Searches from the right because the result comes last on the line. The closing bracket
        // is then looked for only to the left of it, so that the brackets of an error text such as
        // "(No such file or directory)" are not taken for the end of the arguments.
        std::size_t eq = line.rfind(" = ");
        std::size_t close = eq == std::string::npos ? eq : line.rfind(')', eq);
        // A position that could not be found is passed on as npos by the steps above, so this one
        // test covers them all. A line without an opening bracket or without a result ends here,
        // before substr could be given a bad position.
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        Call c;
        c.name = line.substr(start, open - start);
        c.args = line.substr(open + 1, close - open - 1);
        // Skips the three characters of " = " and stops at the first character that is not part of
        // a number: "= -1 ENOENT (...)" gives -1.
        c.result = std::strtoll(line.c_str() + eq + 3, nullptr, 10);
        calls.push_back(c);
    }
    return calls;
}

// For read, write and pread64 this is the descriptor. Parsing stops at the comma, so "0, ..., 256"
// gives 0; an argument that does not start with a number also gives 0.
long long first_arg(const Call& c) { return std::strtoll(c.args.c_str(), nullptr, 10); }

// For read this is the number of bytes asked for, as opposed to c.result, the number received.
// Returns -1 when there are fewer than two arguments.
long long last_arg(const Call& c) {
    std::size_t comma = c.args.rfind(", ");
    return comma == std::string::npos ? -1 : std::strtoll(c.args.c_str() + comma + 2, nullptr, 10);
}

// Takes the text between the first two double quotes, so openat(AT_FDCWD, "/etc/ld.so.cache",
// O_RDONLY) gives /etc/ld.so.cache. Without a complete pair of quotes the result is empty, which
// callers read as "names no file".
std::string first_path(const Call& c) {
    std::size_t a = c.args.find('"');
    std::size_t b = a == std::string::npos ? a : c.args.find('"', a + 1);
    return b == std::string::npos ? "" : c.args.substr(a + 1, b - a - 1);
}

std::string real_path(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it is copied into a string and
    // freed here. If the path cannot be resolved, the caller gets it back unchanged.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// --- 1. throughput -------------------------------------------------------

struct Throughput {
    std::string in, out;
    long long in_bytes = 0, out_bytes = 0;
    Series program, floor, minimal;
};

// Verifies all three contenders once, then times them in rounds and prints section 1. It leaves
// the input and output files in place, because the strace runs and the memory runs use them again
// and main deletes them at the end.
Throughput measure_throughput(const Options& o) {
    Throughput t;
    t.in = o.workdir + "/numbers.in";
    t.out = o.workdir + "/numbers.out";
    const std::string floor_out = o.workdir + "/floor.out";
    {
        std::vector<std::int32_t> numbers = bench::random_numbers(o.numbers, 20250101);
        bench::write_file(t.in, bench::dialogue_input(numbers));
        // A first run, which also brings the input into the page cache, must
        // give exactly the dialogue's output, or there is nothing to measure.
        bench::ChildRun first = bench::run_child({o.program}, t.in, t.out);
        expect_status(first, 0, "the program");
        if (bench::read_file(t.out) != bench::dialogue_output(numbers)) {
            throw std::runtime_error("the program's output for " + t.in + " is not the expected dialogue");
        }
    }
    t.in_bytes = file_size(t.in);
    t.out_bytes = file_size(t.out);
    // The floor program gets the program's output size as its argument, so this can be built only
    // after the first run has written the output and its size is known.
    const std::vector<std::string> floor_argv = {o.floor, std::to_string(t.out_bytes)};
    expect_status(bench::run_child(floor_argv, t.in, floor_out), 0, "syscall_floor");
    if (file_size(floor_out) != t.out_bytes) throw std::runtime_error("syscall_floor wrote the wrong amount");
    expect_status(bench::run_child({o.minimal}, t.in, floor_out), 0, "minimal_c");
    // The contents are compared in full once, before timing starts. Inside the timed rounds only
    // exit statuses are checked, plus the size of the program's own output, which avoids reading
    // everything back after each run.
    if (bench::read_file(floor_out) != bench::read_file(t.out))
        throw std::runtime_error("minimal_c's output differs from the program's");

    for (int r = 0; r < o.runs; ++r) {
        // Each round runs each contender exactly once, whatever the starting point. For r = 0 the
        // order is program, floor, minimal; for r = 1 it is floor, minimal, program. The three
        // series therefore have equal length, and entry i of each comes from round i.
        for (int k = 0; k < 3; ++k) {
            // Each run a different one goes first.
            switch ((k + r) % 3) {
                case 0: {
                    bench::ChildRun run = bench::run_child({o.program}, t.in, t.out);
                    expect_status(run, 0, "the program");
                    if (file_size(t.out) != t.out_bytes)
                        throw std::runtime_error("the program's output changed size");
                    t.program.add(run);
                    break;
                }
                case 1: {
                    // The floor and the minimal program share one scratch output file, so the
                    // program's output in t.out stays intact.
                    bench::ChildRun run = bench::run_child(floor_argv, t.in, floor_out);
                    expect_status(run, 0, "syscall_floor");
                    t.floor.add(run);
                    break;
                }
                default: {
                    bench::ChildRun run = bench::run_child({o.minimal}, t.in, floor_out);
                    expect_status(run, 0, "minimal_c");
                    t.minimal.add(run);
                    break;
                }
            }
        }
    }
    ::unlink(floor_out.c_str());

    std::printf("## 1. Throughput: %s numbers, file to file\n\n", grouped(o.numbers).c_str());
    std::printf("Input %s bytes, output %s bytes (checked byte for byte against the expected dialogue).\n",
                grouped(t.in_bytes).c_str(), grouped(t.out_bytes).c_str());
    std::printf("CPU time of the child (user+sys from wait4), %d runs each, interleaved.\n\n", o.runs);
    table_head();
    print_row("cijfermenger user+sys", t.program.cpu, 1e3, "ms");
    print_row("cijfermenger user", t.program.user, 1e3, "ms");
    print_row("cijfermenger sys", t.program.sys, 1e3, "ms");
    print_row("cijfermenger wall", t.program.wall, 1e3, "ms");
    print_row("syscall floor user+sys", t.floor.cpu, 1e3, "ms");
    print_row("syscall floor user", t.floor.user, 1e3, "ms");
    print_row("syscall floor sys", t.floor.sys, 1e3, "ms");
    print_row("syscall floor wall", t.floor.wall, 1e3, "ms");
    print_row("minimal C program user+sys", t.minimal.cpu, 1e3, "ms");
    print_row("minimal C program user", t.minimal.user, 1e3, "ms");
    print_row("minimal C program sys", t.minimal.sys, 1e3, "ms");
    double program_cpu = bench::median(t.program.cpu);
    double floor_cpu = bench::median(t.floor.cpu);
    // A floor median of zero can occur when the run is too short for the CPU clock; the ratio is
    // then reported as 0 instead of dividing by zero.
    double ratio = floor_cpu > 0 ? program_cpu / floor_cpu : 0;
    std::printf("\nRatio program / floor (median CPU): %.2f (aim: at most 1.10: %s)\n", ratio,
                ratio <= 1.10 ? "met" : "missed");
    std::printf("Ratio of the fastest runs (less sensitive to other load): %.2f\n",
                min_of(t.program.cpu) / min_of(t.floor.cpu));
    const double minimal_cpu = bench::median(t.minimal.cpu);
    const double minimal_ratio = program_cpu / minimal_cpu;
    // Each round runs the three back to back: the ratio within a round sees
    // the same load on both sides.
    std::vector<double> round_ratios;
    for (std::size_t i = 0; i < t.program.cpu.size(); ++i) round_ratios.push_back(t.program.cpu[i] / t.minimal.cpu[i]);
    std::printf("Ratio program / minimal C program (median CPU): %.3f (aim: at most 1.05: %s); "
                "fastest runs %.3f; median of the %d rounds' own ratios %.3f\n",
                minimal_ratio, minimal_ratio <= 1.05 ? "met" : "missed", min_of(t.program.cpu) / min_of(t.minimal.cpu),
                o.runs, bench::median(round_ratios));
    std::printf("(user and sys are the kernel's tick-sampled split of the CPU time and move by tens of ms from run "
                "to run; only their sum is exact.)\n");
    // Seconds for the whole run divided by the count and multiplied by 1e9 give nanoseconds per
    // number: 0.5 s over 1,000,000 numbers is 500 ns. The part beyond the floor is what the
    // program spends on top of the bare transfers.
    std::printf("CPU per number: program %.0f ns, floor %.0f ns; beyond the floor %.0f ns per number, "
                "of which user time %.0f ns.\n\n",
                program_cpu / o.numbers * 1e9, floor_cpu / o.numbers * 1e9,
                (program_cpu - floor_cpu) / o.numbers * 1e9,
                (bench::median(t.program.user) - bench::median(t.floor.user)) / o.numbers * 1e9);
    return t;
}

// --- 1b. system calls of the million-number run ----------------------------

bool count_system_calls(const Options& o, const Throughput& t, const std::string& strace) {
    const std::string summary = o.workdir + "/strace-summary.txt";
    const std::string trace = o.workdir + "/strace-rw.txt";
    // Two separate runs are needed, because -c prints totals in place of the individual calls.
    // strace ends with the exit status of the program it traced, so the usual status check still
    // applies, and -o keeps its output away from the program's own.
    expect_status(bench::run_child({strace, "-c", "-f", "-o", summary, o.program}, t.in, t.out), 0,
                  "strace -c of the program");
    // "-s 0" leaves the transferred data out of the trace. That keeps the file small for a million
    // numbers and keeps brackets, quotes and commas of the dialogue away from read_trace. "-qq"
    // and "signal=none" suppress lines that are not calls.
    expect_status(bench::run_child({strace, "-f", "-qq", "-s", "0", "-e", "trace=read,write", "-e", "signal=none",
                                    "-o", trace, o.program},
                                   t.in, t.out),
                  0, "strace of the program's reads and writes");

    std::printf("### System calls of the same run (strace)\n\n`strace -c -f`, whole process:\n\n```\n%s```\n\n",
                bench::read_file(summary).c_str());

    long long reads = 0, reads_not_256 = 0, read_bytes = 0, writes = 0, short_writes = 0, written = 0;
    long long other_reads = 0, other_writes = 0;
    for (const Call& c : read_trace(trace)) {
        if (c.name == "read" && first_arg(c) == 0) {
            ++reads;
            // Looks at the size asked for and not at the size received, since the last read of a
            // file normally returns less than a full buffer.
            if (last_arg(c) != 256) ++reads_not_256;
            read_bytes += c.result;
        } else if (c.name == "write" && first_arg(c) == 1) {
            ++writes;
            // For writes the result counts: the final write carries whatever remains, so one write
            // below 256 bytes is accepted in the verdict, and a second one means that output was
            // sent out too early.
            if (c.result != 256) ++short_writes;
            written += c.result;
        } else if (c.name == "read") {
            ++other_reads;
        } else if (c.name == "write") {
            ++other_writes;
        }
    }
    // Adding 255 before the integer division rounds up: 256 bytes give 511 / 256 = 1 call, 257
    // bytes give 512 / 256 = 2 calls.
    const long long want_reads = (t.in_bytes + 255) / 256;
    const long long want_writes = (t.out_bytes + 255) / 256;
    std::printf("Per channel (`strace -f -e trace=read,write`):\n\n");
    std::printf("- standard input: %s reads for %s bytes, each asking for 256 bytes except %lld; "
                "%s bytes / 256 rounded up = %s reads\n",
                grouped(reads).c_str(), grouped(read_bytes).c_str(), reads_not_256, grouped(t.in_bytes).c_str(),
                grouped(want_reads).c_str());
    std::printf("- standard output: %s writes for %s bytes, all of 256 bytes except %lld; "
                "%s bytes / 256 rounded up = %s writes\n",
                grouped(writes).c_str(), grouped(written).c_str(), short_writes, grouped(t.out_bytes).c_str(),
                grouped(want_writes).c_str());
    // Reads on other descriptors are reported but do not affect the verdict, as loading the C
    // library causes some; a single write to another descriptor does make it fail.
    std::printf("- other descriptors: %lld reads (the dynamic loader reading the C library), %lld writes\n\n",
                other_reads, other_writes);
    // A read that finds the end of input returns 0 and may come on top.
    bool ok = reads_not_256 == 0 && read_bytes == t.in_bytes && (reads == want_reads || reads == want_reads + 1) &&
              writes == want_writes && short_writes <= 1 && written == t.out_bytes && other_writes == 0;
    std::printf("One read per 256 bytes of input and one write per 256 bytes of output: %s\n\n",
                ok ? "yes" : "NO");
    return ok;
}

// --- 2.-4. small runs -----------------------------------------------------

void small_runs(const Options& o, const std::string& strace, const Throughput& t) {
    // These short inputs stay behind in the work directory: instruction_counts opens minimal.in
    // and abc.in by the same names and does not write them itself.
    const std::string minimal_in = o.workdir + "/minimal.in";
    const std::string one_in = o.workdir + "/one.in";
    const std::string abc_in = o.workdir + "/abc.in";
    const std::string out = o.workdir + "/small.out";
    bench::write_file(minimal_in, "-1\n\n");
    bench::write_file(one_in, bench::dialogue_input({13}));
    bench::write_file(abc_in, "abc\n");

    expect_status(bench::run_child({o.program}, minimal_in, out), 0, "the minimal run");
    // The size must be taken now, because the next run writes its output to the same file. It
    // becomes the floor program's argument below, so that both transfer the same number of bytes.
    const long long minimal_out = file_size(out);
    expect_status(bench::run_child({o.program}, abc_in, out), 106, "the error stop");
    {
        const std::string output = bench::read_file(out);
        const std::string dialogue = texts::dialogue_until_prompt({});
        // The output must start with the dialogue up to the first prompt, and the rest must parse
        // as a report. The comparison comes first, so substr is reached only when the output is at
        // least as long as that dialogue. An empty problem means that parsing succeeded, after
        // which the code in the report itself is checked as well.
        report::MainReport stop;
        const std::string problem = output.compare(0, dialogue.size(), dialogue) != 0
                                        ? "the dialogue does not come first"
                                        : report::parse_main_report(output.substr(dialogue.size()), stop);
        if (!problem.empty() || stop.code != 106)
            throw std::runtime_error("the error stop wrote no report of error 106: " + problem);
    }
    const std::vector<std::string> floor_argv = {o.floor, std::to_string(minimal_out)};

    Series minimal, one, error, floor, truth;
    // One run of each kind per round spreads the machine's load over all five series. The error
    // stop has to stay directly behind the minimal run, since the pair ratios further down depend
    // on it.
    for (int r = 0; r < o.small_runs; ++r) {
        bench::ChildRun a = bench::run_child({o.program}, minimal_in, out);
        expect_status(a, 0, "the minimal run");
        minimal.add(a);
        bench::ChildRun b = bench::run_child({o.program}, abc_in, out);
        expect_status(b, 106, "the error stop");
        error.add(b);
        bench::ChildRun c = bench::run_child({o.program}, one_in, out);
        expect_status(c, 0, "the one-number run");
        one.add(c);
        bench::ChildRun d = bench::run_child(floor_argv, minimal_in, out);
        expect_status(d, 0, "syscall_floor");
        floor.add(d);
        // The cost of starting a process that does nothing, as a reference for the start-up
        // figures. Its status is not checked.
        bench::ChildRun e = bench::run_child({"/bin/true"}, minimal_in, out);
        truth.add(e);
    }

    std::printf("## 2. Start-up\n\n");
    std::printf("Wall time from the spawn to the end of wait4, and the child's CPU time; %d runs each, "
                "interleaved.\n\n",
                o.small_runs);
    table_head();
    print_row("cijfermenger \"-1\", Return: wall", minimal.wall, 1e3, "ms");
    print_row("cijfermenger \"-1\", Return: CPU", minimal.cpu, 1e3, "ms");
    print_row("syscall_floor, same bytes: wall", floor.wall, 1e3, "ms");
    print_row("syscall_floor, same bytes: CPU", floor.cpu, 1e3, "ms");
    print_row("/bin/true: wall", truth.wall, 1e3, "ms");
    print_row("/bin/true: CPU", truth.cpu, 1e3, "ms");
    std::printf("\nMinimal run / syscall_floor doing the same reads and writes (median wall): %.2f\n\n",
                bench::median(minimal.wall) / bench::median(floor.wall));

    if (!strace.empty()) {
        const std::string program_path = real_path(o.program);
        // Runs the program once under strace, prints which files it names and how often it reads
        // each descriptor, and returns whether it touched its own executable or debug files. Each
        // call overwrites the same trace file and the same output file.
        auto files = [&](const std::string& input, int status, const std::string& what) {
            const std::string trace = o.workdir + "/strace-files.txt";
            expect_status(bench::run_child({strace, "-f", "-qq", "-e", "trace=%file,read,pread64", "-e",
                                            "signal=none", "-o", trace, o.program},
                                           input, out),
                          status, what);
            std::vector<std::string> opened;
            bool own_file = false;
            std::map<long long, int> reads_by_fd;
            for (const Call& c : read_trace(trace)) {
                std::string path = first_path(c);
                if (c.name == "read" || c.name == "pread64") {
                    // Counted by descriptor, because a read names no file: the quoted text in its
                    // arguments is data, which first_path would wrongly take for a path. The map
                    // prints the descriptors in ascending order.
                    ++reads_by_fd[first_arg(c)];
                    continue;
                }
                // The execve that starts the program names the program's own path, so keeping it
                // would set own_file on each run.
                if (c.name == "execve" || path.empty()) continue;
                // Failed lookups are listed too, with -1 as their result, so the list shows where
                // the program or the loader searched as well as what was found.
                opened.push_back(c.name + " " + path + " = " + std::to_string(c.result));
                // The program's file can appear under the path given on the command line, under
                // its resolved path or through /proc, so all three are compared.
                if (path == "/proc/self/exe" || path == program_path || path == o.program ||
                    path.find(".debug") != std::string::npos) {
                    own_file = true;
                }
            }
            std::printf("%s (`strace -f -e trace=%%file,read,pread64`), named files after the execve:\n\n", what.c_str());
            for (const std::string& s : opened) std::printf("    %s\n", s.c_str());
            std::printf("\n  reads by descriptor:");
            for (auto [fd, n] : reads_by_fd) std::printf(" fd %lld: %d", fd, n);
            std::printf("\n  opens the program's own file or debug information: %s\n\n", own_file ? "YES" : "no");
            return own_file;
        };
        bool normal_opens = files(minimal_in, 0, "A normal run (\"-1\", Return)");
        bool error_opens = files(abc_in, 106, "An error stop (\"abc\")");
        // Only a normal run that opens these files counts against the program; for the error stop
        // the answer is given as information. Neither changes the exit status of the bench.
        std::printf("Start-up reads no debug information: %s (the error stop does open it: %s)\n\n",
                    normal_opens ? "NO" : "yes", error_opens ? "yes" : "no");
    }

    std::printf("## 3. Error stop with its report beside a normal run\n\n");
    table_head();
    print_row("normal run \"-1\", Return: wall", minimal.wall, 1e3, "ms");
    print_row("error stop \"abc\": wall", error.wall, 1e3, "ms");
    print_row("normal run: CPU", minimal.cpu, 1e3, "ms");
    print_row("error stop: CPU", error.cpu, 1e3, "ms");
    double ratio = bench::median(error.wall) / bench::median(minimal.wall);
    std::printf("\nError stop / normal run (median wall): %.2f (aim: at most 1.25: %s)\n", ratio,
                ratio <= 1.25 ? "met" : "missed");
    // Each error stop ran right after a normal run; the ratio within such a
    // pair sees the same load on the machine.
    std::vector<double> pair_ratios;
    // Entry i of both series was added in the same pass of the loop above, so each division
    // compares two neighbouring runs.
    for (std::size_t i = 0; i < error.wall.size(); ++i) pair_ratios.push_back(error.wall[i] / minimal.wall[i]);
    std::printf("Median of the ratios of back-to-back pairs: %.2f; ratio of the fastest runs: wall %.2f, CPU %.2f\n\n",
                bench::median(pair_ratios), min_of(error.wall) / min_of(minimal.wall),
                min_of(error.cpu) / min_of(minimal.cpu));

    std::printf("## 4. Peak memory\n\n");
    std::printf("Peak resident memory (ru_maxrss) of the program itself, started from the test support's\n"
                "launcher (tests/support/launch.cpp); 5 runs each.\n\n");
    // Prints one row with the peak memory over five runs. The output goes to the shared small-run
    // file, even for the large input, so t.out is not overwritten.
    auto peak = [&](const std::string& name, const std::vector<std::string>& argv, const std::string& input,
                    int status) {
        std::vector<double> kb;
        for (int r = 0; r < 5; ++r) {
            // Starts at a value that no expected status equals, so the check below fails if no
            // status is filled in. The status is wrapped in a ChildRun only to reuse
            // expect_status.
            int got = -1;
            kb.push_back(static_cast<double>(bench::peak_memory_kb(argv, input, out, got)));
            expect_status(bench::ChildRun{got}, status, name);
        }
        print_row(name.c_str(), kb, 1, "KiB", 0);
    };
    table_head();
    peak("cijfermenger, minimal run", {o.program}, minimal_in, 0);
    peak("cijfermenger, one number", {o.program}, one_in, 0);
    peak("cijfermenger, error stop", {o.program}, abc_in, 106);
    const std::string many = grouped(o.numbers) + " numbers";
    peak("cijfermenger, " + many, {o.program}, t.in, 0);
    peak("syscall_floor, minimal run", floor_argv, minimal_in, 0);
    // Unlike the minimal case, the floor program must write the large output's size here, so its
    // argument list is built anew.
    peak("syscall_floor, " + many, {o.floor, std::to_string(t.out_bytes)}, t.in, 0);
    peak("/bin/true", {"/bin/true"}, minimal_in, 0);
    ::unlink(out.c_str());
}

// --- 5. instruction counts ------------------------------------------------

// Instructions that valgrind's callgrind counts for one run: the same on an
// idle and on a busy machine, so a change in the program shows here even when
// the timings above drown in noise.
long long instructions(const Options& o, const std::string& valgrind, const std::string& program,
                       const std::string& input, int status, const std::string& what) {
    const std::string log = o.workdir + "/callgrind.log";
    const std::string out = o.workdir + "/callgrind.out";
    // The profile itself goes to /dev/null, since only the total is wanted, and that total stands
    // in valgrind's log. Valgrind passes on the exit status of the program, so an expected error
    // stop can be checked with 106.
    expect_status(bench::run_child({valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                    "--log-file=" + log, program},
                                   input, out),
                  status, what + " under callgrind");
    const std::string text = bench::read_file(log);
    const std::string marker = "Collected : ";
    // The log is already in memory, so both files can be deleted before the search result is
    // judged; they are gone even when the count is missing and this throws.
    std::size_t at = text.find(marker);
    ::unlink(log.c_str());
    ::unlink(out.c_str());
    if (at == std::string::npos) throw std::runtime_error("callgrind gave no instruction count for " + what);
    return std::strtoll(text.c_str() + at + marker.size(), nullptr, 10);
}

// Must run after small_runs, which writes two of the inputs used here. One run per case is enough,
// because the count does not vary with the machine's load as the timings do.
void instruction_counts(const Options& o, const std::string& valgrind) {
    const std::string minimal_in = o.workdir + "/minimal.in";
    const std::string abc_in = o.workdir + "/abc.in";
    const std::string many_in = o.workdir + "/many.in";
    // Fixed, and independent of --numbers: callgrind slows a program down many times over, and a
    // constant size keeps the counts comparable between bench runs with different options.
    const std::size_t many = 100000;
    bench::write_file(many_in, bench::dialogue_input(bench::random_numbers(many, 20250101)));
    const long long normal = instructions(o, valgrind, o.program, minimal_in, 0, "the minimal run");
    const long long error = instructions(o, valgrind, o.program, abc_in, 106, "the error stop");
    const long long numbers =
        instructions(o, valgrind, o.program, many_in, 0, "the run over " + grouped(many) + " numbers");
    const long long c_normal = instructions(o, valgrind, o.minimal, minimal_in, 0, "minimal_c's minimal run");
    const long long c_numbers =
        instructions(o, valgrind, o.minimal, many_in, 0, "minimal_c's run over " + grouped(many) + " numbers");
    ::unlink(many_in.c_str());
    std::printf("\n## 5. Instructions executed (valgrind --tool=callgrind, user space)\n\n");
    std::printf("| %-34s | %14s |\n", "", "instructions");
    std::printf("|%s|----------------|\n", std::string(36, '-').c_str());
    std::printf("| %-34s | %14s |\n", "normal run \"-1\", Return", grouped(normal).c_str());
    std::printf("| %-34s | %14s |\n", "error stop \"abc\"", grouped(error).c_str());
    std::printf("| %-34s | %14s |\n", (grouped(many) + " numbers").c_str(), grouped(numbers).c_str());
    std::printf("| %-34s | %14s |\n", "minimal C program, \"-1\", Return", grouped(c_normal).c_str());
    std::printf("| %-34s | %14s |\n", ("minimal C program, " + grouped(many) + " numbers").c_str(),
                grouped(c_numbers).c_str());
    // Subtracting the minimal run removes the fixed cost of starting and ending, so only the work
    // per number remains. With 30,100,000 instructions for the long run and 100,000 for the
    // minimal one, the result is 300 per number. The cast makes this a floating-point division.
    const double per_number = static_cast<double>(numbers - normal) / many;
    const double c_per_number = static_cast<double>(c_numbers - c_normal) / many;
    std::printf("\nError stop / normal run: %.1f times the instructions.\n", static_cast<double>(error) / normal);
    std::printf("Per number: program %.0f, minimal C program %.0f instructions; ratio %.2f (aim: at most 1.2: %s).\n",
                per_number, c_per_number, per_number / c_per_number, per_number / c_per_number <= 1.2 ? "met" : "missed");
}

}  // namespace

// Prints the report on standard output and errors on standard error. The exit status is 0 only
// when all phases finish and the system call count, if taken, is as expected; missed aims for time
// or instructions leave it at 0.
int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        std::string own_dir;
        // own_dir is filled only when the bench makes the directory itself. A directory given with
        // --workdir is therefore never removed at the end, as it may hold other files.
        if (o.workdir.empty()) o.workdir = own_dir = bench::make_scratch_dir("cijfermenger-bench");
        ::mkdir(o.workdir.c_str(), 0755);
        // An empty path stands both for "switched off" and for "not installed"; the phases test
        // only for emptiness, and the message below tells the two cases apart.
        const std::string strace = o.strace ? testsupport::find_on_path("strace") : "";
        if (o.strace && strace.empty()) std::printf("strace is not installed: no system call figures.\n\n");
        // Has to come before the first child is started, because a child process inherits the CPU
        // affinity of its parent.
        const int cpu = bench::pin_to_one_cpu();
        if (cpu >= 0) {
            std::printf("Every run on CPU %d (sched_setaffinity): the programs compared share one core.\n\n", cpu);
        } else {
            std::printf("Runs not bound to one CPU (sched_setaffinity failed): the ratios are noisier.\n\n");
        }

        Throughput t = measure_throughput(o);
        // Without strace the count is skipped and passes as good, so a machine that lacks the tool
        // can still finish with status 0.
        bool calls_ok = strace.empty() || count_system_calls(o, t, strace);
        small_runs(o, strace, t);
        const std::string valgrind = testsupport::find_on_path("valgrind");
        if (valgrind.empty()) {
            std::printf("\nvalgrind is not installed: no instruction counts.\n");
        } else {
            instruction_counts(o, valgrind);
        }

        ::unlink(t.in.c_str());
        ::unlink(t.out.c_str());
        if (!own_dir.empty()) testsupport::remove_scratch_dir(own_dir);
        return calls_ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cijfermenger_bench: %s\n", e.what());
        return 1;
    }
}
