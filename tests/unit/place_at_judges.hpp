// What Linux's line lookup is compared with over a program file: binutils'
// addr2line and LLVM's for file and line, and for the routine the entries
// llvm-dwarfdump shows. Neither addr2line names a routine by its DW_AT_name
// (they give the linkage name, or with -C a qualified name with parameters),
// so the routine is taken from the entries themselves: the innermost routine
// whose ranges hold the address, named by its own DW_AT_name or that of the
// entry it is an instance of or completes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"

namespace place_at_judges {

struct ANSWER {
    std::string routine, file;
    int line = 0;
};

inline std::ostream& operator<<(std::ostream& out, const ANSWER& answer) {
    return out << (answer.routine.empty() ? "-" : answer.routine) << " " << answer.file << ":" << answer.line;
}

// The lookup's answer, the directory before the file as the report joins
// them; no routine is an empty one.
inline ANSWER ours(console::platform::dwarf::LOOKUP& lookup, std::uint64_t address) {
    const console::platform::dwarf::PLACE place = console::platform::dwarf::place_at(lookup, address);
    ANSWER answer;
    answer.routine = place.routine != nullptr ? place.routine : "";
    if (place.file != nullptr)
        answer.file = place.directory != nullptr ? std::string(place.directory) + "/" + place.file : place.file;
    answer.line = place.line;
    return answer;
}

// The lines a shell command writes; none when it cannot be started.
inline std::vector<std::string> output_lines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return lines;
    std::string line;
    char block[4096];
    while (std::fgets(block, sizeof block, output) != nullptr) {
        line += block;
        if (line.back() != '\n') continue;
        line.pop_back();
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    pclose(output);
    return lines;
}

inline std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// File and line of each address as an addr2line gives them, all in one run
// (-a marks where each address's lines begin; the first place after it is
// the line table's). "??" and "?" are no answer. Fewer answers than
// addresses when the tool failed.
inline std::vector<ANSWER> addr2line_places(const std::string& tool, const std::string& program,
                                            const std::vector<std::uint64_t>& addresses) {
    std::string list = testing::TempDir() + "place_at_addresses_XXXXXX";
    const int descriptor = mkstemp(list.data());
    if (descriptor < 0) return {};
    std::string text;
    for (std::uint64_t address : addresses) {
        char line[32];
        std::snprintf(line, sizeof line, "0x%llx\n", static_cast<unsigned long long>(address));
        text += line;
    }
    const bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(descriptor);
    std::vector<ANSWER> answers;
    if (written) {
        const std::vector<std::string> lines =
            output_lines(shell_quoted(tool) + " -a -f -i -e " + shell_quoted(program) + " <" + shell_quoted(list));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("0x", 0) != 0 || i + 2 >= lines.size()) continue;
            ANSWER answer;
            const std::string place = lines[i + 2].substr(0, lines[i + 2].find(" ("));  // no discriminator
            const std::size_t colon = place.rfind(':');
            answer.file = place.substr(0, colon);
            if (answer.file == "??") answer.file.clear();
            answer.line = colon == std::string::npos ? 0 : std::atoi(place.c_str() + colon + 1);
            answers.push_back(answer);
        }
    }
    unlink(list.c_str());
    return answers;
}

// The entries of a program's units as llvm-dwarfdump shows them, with what
// names a routine: its own name and linkage name, the entries it refers to
// for them, and the code it covers.
class ENTRIES {
public:
    struct STRETCH {
        std::uint64_t start, end;
    };
    struct ENTRY {
        std::uint64_t offset = 0;
        int depth = 0;  // the unit's own entry is 0
        std::string tag;
        bool named = false, linked = false;
        std::string name, linkage_name;
        std::uint64_t origin = 0, declaration = 0;  // 0 for none
        bool has_low = false, has_high = false;
        std::uint64_t low = 0, high = 0;
        std::vector<STRETCH> ranges;
        bool routine() const {
            return tag == "DW_TAG_subprogram" || tag == "DW_TAG_inlined_subroutine" || tag == "DW_TAG_entry_point";
        }
        bool inlined() const { return tag == "DW_TAG_inlined_subroutine"; }
        std::vector<STRETCH> stretches() const {
            if (has_low && has_high) return {{low, high}};
            return ranges;
        }
    };

    // Empty when the dump could not be read; then failure says why.
    std::string read(const std::string& dwarfdump, const std::string& program) {
        const std::vector<std::string> lines = output_lines(shell_quoted(dwarfdump) + " --debug-info " + shell_quoted(program));
        ENTRY* entry = nullptr;
        bool in_ranges = false;
        for (const std::string& line : lines) {
            std::uint64_t offset = 0;
            int spaces = 0;
            std::string tag;
            if (entry_line(line, offset, spaces, tag)) {
                in_ranges = false;
                entry = nullptr;
                if (tag == "NULL") continue;
                entry = &entries_[offset];
                entry->offset = offset;
                entry->depth = (spaces - 1) / 2;
                entry->tag = tag;
                continue;
            }
            if (entry == nullptr) continue;
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            if (line.compare(start, 6, "DW_AT_") == 0) {
                in_ranges = false;
                const std::size_t end = line.find_first_of("\t (", start);
                const std::string attribute = line.substr(start, end - start);
                const std::size_t open = line.find('(', start);
                const std::string value = open == std::string::npos ? "" : line.substr(open + 1);
                if (attribute == "DW_AT_name") {
                    entry->named = text_of(value, entry->name);
                } else if (attribute == "DW_AT_linkage_name" || attribute == "DW_AT_MIPS_linkage_name") {
                    entry->linked = text_of(value, entry->linkage_name);
                } else if (attribute == "DW_AT_abstract_origin") {
                    entry->origin = first_number(value);
                } else if (attribute == "DW_AT_specification") {
                    entry->declaration = first_number(value);
                } else if (attribute == "DW_AT_low_pc") {
                    entry->has_low = last_number(value, entry->low);
                } else if (attribute == "DW_AT_high_pc") {
                    entry->has_high = last_number(value, entry->high);
                } else if (attribute == "DW_AT_ranges") {
                    in_ranges = true;
                    stretches_in(line.substr(open + 1), entry->ranges);
                }
            } else if (in_ranges) {
                stretches_in(line, entry->ranges);
            }
        }
        if (entries_.empty()) return "llvm-dwarfdump showed no entries of " + program;
        for (const auto& [offset, each] : entries_) {
            for (const std::uint64_t reference : {each.origin, each.declaration})
                if (reference != 0 && entries_.count(reference) == 0)
                    return "the entry at " + hex(offset) + " refers to " + hex(reference) + ", which the dump lacks";
            if (each.routine()) routines_.push_back(&each);
        }
        return "";
    }

    // The innermost routine whose code holds the address: the deepest entry,
    // and of equally deep ones the one whose holding stretch begins last.
    // Null when none holds it.
    const ENTRY* innermost(std::uint64_t address) const {
        const ENTRY* found = nullptr;
        std::uint64_t found_start = 0;
        for (const ENTRY* routine : routines_) {
            for (const STRETCH& stretch : routine->stretches()) {
                if (address < stretch.start || address >= stretch.end) continue;
                if (found == nullptr || routine->depth > found->depth ||
                    (routine->depth == found->depth && stretch.start > found_start)) {
                    found = routine;
                    found_start = stretch.start;
                }
            }
        }
        return found;
    }

    // The routine's DW_AT_name: its own, else that of the entry it is an
    // instance of, else that of the declaration it completes.
    std::string name(const ENTRY& entry) const { return inherited(entry, &ENTRY::named, &ENTRY::name); }
    std::string linkage_name(const ENTRY& entry) const {
        return inherited(entry, &ENTRY::linked, &ENTRY::linkage_name);
    }
    // The name of the innermost routine at the address; empty for none.
    std::string routine_at(std::uint64_t address) const {
        const ENTRY* routine = innermost(address);
        return routine != nullptr ? name(*routine) : "";
    }

    const std::vector<const ENTRY*>& routines() const { return routines_; }
    bool any_tagged(const std::string& tag) const {
        for (const auto& each : entries_)
            if (each.second.tag == tag) return true;
        return false;
    }

private:
    std::map<std::uint64_t, ENTRY> entries_;
    std::vector<const ENTRY*> routines_;

    static std::string hex(std::uint64_t value) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
    }

    // "0x0000002a:   DW_TAG_subprogram" or "0x00000042:     NULL".
    static bool entry_line(const std::string& line, std::uint64_t& offset, int& spaces, std::string& tag) {
        if (line.rfind("0x", 0) != 0) return false;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        if (start == std::string::npos) return false;
        tag = line.substr(start);
        if (tag != "NULL" && tag.rfind("DW_TAG_", 0) != 0) return false;
        offset = std::strtoull(line.c_str(), nullptr, 16);
        spaces = static_cast<int>(start - colon - 1);
        return true;
    }

    // ("text") as the dump quotes it, its escapes undone.
    static bool text_of(const std::string& value, std::string& text) {
        const std::size_t open = value.find('"');
        const std::size_t close = value.rfind('"');
        if (open == std::string::npos || close <= open) return false;
        text.clear();
        for (std::size_t i = open + 1; i < close; ++i) {
            if (value[i] == '\\' && i + 1 < close) {
                ++i;
                text += value[i] == 'n' ? '\n' : value[i] == 't' ? '\t' : value[i];
            } else {
                text += value[i];
            }
        }
        return true;
    }

    static std::uint64_t first_number(const std::string& value) {
        const std::size_t at = value.find("0x");
        return at == std::string::npos ? 0 : std::strtoull(value.c_str() + at, nullptr, 16);
    }

    // An address, or "indexed (…) address = 0x…": the last number is it.
    static bool last_number(const std::string& value, std::uint64_t& number) {
        const std::size_t at = value.rfind("0x");
        if (at == std::string::npos) return false;
        number = std::strtoull(value.c_str() + at, nullptr, 16);
        return true;
    }

    // Every "[0x…, 0x…)" of the text.
    static void stretches_in(const std::string& text, std::vector<STRETCH>& stretches) {
        for (std::size_t at = text.find("[0x"); at != std::string::npos; at = text.find("[0x", at + 1)) {
            char* end = nullptr;
            const std::uint64_t start = std::strtoull(text.c_str() + at + 1, &end, 16);
            if (end == nullptr || *end != ',') continue;
            const std::uint64_t stop = std::strtoull(end + 1, nullptr, 16);
            stretches.push_back({start, stop});
        }
    }

    std::string inherited(const ENTRY& entry, bool ENTRY::*has, std::string ENTRY::*text, int depth = 0) const {
        if (entry.*has) return entry.*text;
        if (depth == 16) return "";
        for (const std::uint64_t reference : {entry.origin, entry.declaration}) {
            const auto found = entries_.find(reference);
            if (reference == 0 || found == entries_.end()) continue;
            std::string inherited_text = inherited(found->second, has, text, depth + 1);
            if (!inherited_text.empty()) return inherited_text;
        }
        return "";
    }
};

}  // namespace place_at_judges
