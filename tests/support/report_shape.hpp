// The error report's shape: its header, its backtrace lines, the most frame
// lines it holds, and the sources it names. The one copy that every test,
// fuzzer and benchmark takes a report apart with.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "console/report/frames.hpp"
#include "program_texts.hpp"

namespace report {

// Every line of a report ends as the dialogue's lines do.
inline const std::string& LINE_END = texts::CRLF;

// A routine and the source file that holds it, as the report names them.
struct Routine {
    std::string name;
    std::string source;
};

// Where the report of an error stop in the dialogue points: main in its
// source, called by the runtime's start-up routine.
inline const Routine MAIN{"main", "scrambler/Cijfermenger.cpp"};
inline const Routine STARTUP{"start_program", "console/startup.cpp"};

// The most frame lines a report holds: the frame walk writes its line before
// it counts and stops only once the count is above the limit, so one more
// than the limit, on a character device and on any other channel.
inline constexpr std::size_t DEVICE_FRAME_LINES = std::size_t{console::MAX_FRAME_DUMP} + 1;
inline constexpr std::size_t FRAME_LINES = static_cast<std::size_t>(console::HARD_FRAME_LIMIT) + 1;

// The report's first line up to its address: "Runtime error <code> at $".
inline const std::string HEADER_START = "Runtime error ";
inline std::string header_start(unsigned code) { return HEADER_START + std::to_string(code) + " at $"; }

// A backtrace line behind its "  $" and address, when the routine, the source
// and a line number are all known.
inline std::string located(const std::string& routine, const std::string& source, int line) {
    return "  " + routine + ",  line " + std::to_string(line) + " of " + source;
}

struct Location {
    std::string routine;
    int line = 0;
    std::string source;
};

// The parts of a located line behind its address, when all three are known.
inline std::optional<Location> location_of(const std::string& behind_address) {
    static const std::regex shape("  (.+),  line ([0-9]+) of (.+)");
    std::smatch m;
    if (!std::regex_match(behind_address, m, shape)) return std::nullopt;
    return Location{m[1], std::stoi(m[2]), m[3]};
}

// A path that is the tail, or ends in it behind a '/': a source as a build
// recorded it, with or without a folder in front.
inline bool ends_with_path(const std::string& path, const std::string& tail) {
    return path == tail || (path.size() > tail.size() &&
                            path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
                            path[path.size() - tail.size() - 1] == '/');
}

// A backtrace line: "  $", 8 hexadecimal digits, then what it says of them.
inline bool split_backtrace_line(const std::string& line, std::string& address, std::string& rest) {
    static const std::regex shape("  \\$([0-9A-F]{8})(.*)");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) return false;
    address = m[1];
    rest = m[2];
    return true;
}

// The last report in an output, taken apart.
struct Report {
    std::vector<std::string> earlier_lines;  // the lines before its header
    std::vector<std::string> headers;        // every header line in the output
    unsigned code = 0;
    std::string address;                     // of the header, and of the line after it
    std::string error_line;                  // the error address's line, behind the address
    std::vector<std::string> frame_addresses;
    std::vector<std::string> frames;         // each frame line behind its address
};

// Takes apart an output whose every line ends in line_end and that ends in a
// report. Gives "" when it is well formed, else what is wrong, with the output.
inline std::string parse(const std::string& output, Report& report, const std::string& line_end = LINE_END) {
    const std::string shown = "\n--- output ---\n" + output;
    const std::string empty_line_at_end = line_end + line_end;
    if (output.size() < empty_line_at_end.size() ||
        output.compare(output.size() - empty_line_at_end.size(), empty_line_at_end.size(), empty_line_at_end) != 0)
        return "the output does not end with an empty line" + shown;
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < output.size();) {
        const std::size_t end = output.find(line_end, from);
        lines.push_back(output.substr(from, end - from));
        from = end + line_end.size();
    }
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            return "a line does not end as the others do: " + line + shown;
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(HEADER_START, 0) == 0) {
            report.headers.push_back(lines[i]);
            header = i;
        }
    }
    if (header == lines.size()) return "no report" + shown;
    static const std::regex header_shape("Runtime error ([0-9]+) at \\$([0-9A-F]{8})");
    std::smatch m;
    if (!std::regex_match(lines[header], m, header_shape)) return "header: " + lines[header] + shown;
    report.code = static_cast<unsigned>(std::stoul(m[1]));
    report.address = m[2];
    if (header + 2 >= lines.size()) return "no line for the error address" + shown;
    report.earlier_lines.assign(lines.begin(), lines.begin() + static_cast<long>(header));
    std::string address;
    if (!split_backtrace_line(lines[header + 1], address, report.error_line))
        return "error address line: " + lines[header + 1] + shown;
    if (address != report.address)
        return "the header names $" + report.address + ", the next line $" + address + shown;
    for (std::size_t i = header + 2; i + 1 < lines.size(); ++i) {
        std::string rest;
        if (!split_backtrace_line(lines[i], address, rest)) return "frame line: " + lines[i] + shown;
        report.frame_addresses.push_back(address);
        report.frames.push_back(rest);
    }
    return "";
}

// How the sources of a report in main must read.
enum class Sources {
    AS_NAMED,         // exactly as this project names them, the start-up's call of main located too
    BEHIND_A_FOLDER,  // main's source may have a folder in front; the frame line need not be located
};

// The report of an error stop that an I/O check started in main.
struct MainReport {
    unsigned code = 0;
    std::string address;        // the error address, of the header and of main's line
    Location main;              // where in main
    std::string frame_address;  // the start-up routine's call of main
    std::string frame;          // its line behind the address
};

// Takes apart a text that is exactly the report of an error stop in main:
// the header, the error address located in main, one frame line, the empty
// line. Gives "" when it is that, else what is wrong.
inline std::string parse_main_report(const std::string& text, MainReport& main_report,
                                     Sources sources = Sources::AS_NAMED, const std::string& line_end = LINE_END) {
    Report r;
    if (std::string problem = parse(text, r, line_end); !problem.empty()) return problem;
    const std::string shown = "\n--- report ---\n" + text;
    if (!r.earlier_lines.empty()) return "lines before the report's header" + shown;
    if (r.frames.size() != 1) return std::to_string(r.frames.size()) + " frame lines, not one" + shown;
    const std::optional<Location> in_main = location_of(r.error_line);
    if (!in_main || in_main->routine != MAIN.name ||
        !(sources == Sources::AS_NAMED ? in_main->source == MAIN.source : ends_with_path(in_main->source, MAIN.source)))
        return "the error address is not located in " + MAIN.name + " of " + MAIN.source + shown;
    if (sources == Sources::AS_NAMED) {
        const std::optional<Location> caller = location_of(r.frames[0]);
        if (!caller || caller->routine != STARTUP.name || caller->source != STARTUP.source)
            return "the frame line is not located in " + STARTUP.name + " of " + STARTUP.source + shown;
    }
    main_report = {r.code, r.address, *in_main, r.frame_addresses[0], r.frames[0]};
    return "";
}

}  // namespace report
