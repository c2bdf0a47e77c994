// The line lookup over damaged debug information: whatever the sections hold,
// it gives an answer or none, reads inside the sections only (each one is a
// heap block of its own, so that AddressSanitizer sees a read past its end),
// never loops for ever, and every text it answers with lies in a section.
//
// Input layout: byte 0 chooses. Odd: the rest is an ELF or a PE file (by
// its first bytes), whose debug sections are found and read at the address
// in its last four bytes. Even:
// bytes 1-4 are the address (little-endian), then nine 16-bit sizes, then
// .debug_info, .debug_abbrev, .debug_line, .debug_str, .debug_line_str,
// .debug_rnglists, .debug_ranges, .debug_addr and .debug_str_offsets in
// turn; a size past the input's end takes what is left.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/dwarf/units.hpp"
#include "console/platform/dwarf/pe_sections.hpp"
#include "console/platform/linux/elf_sections.hpp"

namespace {

using console::platform::dwarf::DEBUGSECTIONS;
using console::platform::dwarf::SECTION;

constexpr SECTION DEBUGSECTIONS::*order[] = {
    &DEBUGSECTIONS::info,     &DEBUGSECTIONS::abbrev, &DEBUGSECTIONS::line,
    &DEBUGSECTIONS::str,      &DEBUGSECTIONS::line_str, &DEBUGSECTIONS::rnglists,
    &DEBUGSECTIONS::ranges,   &DEBUGSECTIONS::addr,  &DEBUGSECTIONS::str_offsets,
};

std::uint64_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool inside(const char* text, const DEBUGSECTIONS& sections) {
    if (text == nullptr) return true;
    const auto* byte = reinterpret_cast<const std::uint8_t*>(text);
    for (auto section : order) {
        const SECTION& s = sections.*section;
        if (byte >= s.data && byte < s.data + s.size) return true;
    }
    return false;
}

// Large for a stack frame: one for all inputs, each starting it over.
console::platform::dwarf::LOOKUP lookup;

void look_up(const DEBUGSECTIONS& sections, std::uint64_t address) {
    lookup.use(sections);
    const console::platform::dwarf::PLACE place = console::platform::dwarf::place_at(lookup, address);
    if (!inside(place.routine, sections) || !inside(place.directory, sections) || !inside(place.file, sections))
        std::abort();
    if (place.line < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if ((data[0] & 1) != 0) {
        if (size < 5) return 0;
        DEBUGSECTIONS sections;
        if (console::platform::elf_debug_sections(data + 1, size - 1, sections) ||
            console::platform::dwarf::pe_debug_sections(data + 1, size - 1, sections))
            look_up(sections, little_endian(data + size - 4, 4));
        return 0;
    }
    constexpr std::size_t header = 1 + 4 + 2 * 9;
    if (size < header) return 0;
    const std::uint64_t address = little_endian(data + 1, 4);
    std::vector<std::uint8_t> blocks[9];
    DEBUGSECTIONS sections;
    std::size_t at = header;
    for (int i = 0; i < 9; ++i) {
        std::size_t length = little_endian(data + 5 + 2 * i, 2);
        if (length > size - at) length = size - at;
        blocks[i].assign(data + at, data + at + length);
        at += length;
        // An empty section stays absent: a block of no bytes has no address to read.
        if (length > 0) sections.*order[i] = SECTION{blocks[i].data(), length};
    }
    look_up(sections, address);
    return 0;
}
