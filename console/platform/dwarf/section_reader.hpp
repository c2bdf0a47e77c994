// Reading one section of the program's debug information, little-endian as on
// every processor the program runs on. A read past the section's end marks
// the reader bad and yields zeros: a damaged file gives no answer, never a
// read outside the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform::dwarf {

struct SECTION {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class SECTIONREADER {
public:
    SECTIONREADER() = default;
    SECTIONREADER(SECTION section, std::size_t offset, std::size_t end)
        : section_(section), at_(offset), end_(end <= section.size ? end : section.size),
          bad_(offset > end_) {}
    SECTIONREADER(SECTION section, std::size_t offset)
        : SECTIONREADER(section, offset, section.size) {}

    bool bad() const { return bad_; }
    bool at_end() const { return bad_ || at_ >= end_; }
    std::size_t offset() const { return at_; }
    std::size_t end() const { return end_; }

    std::uint64_t fixed(int size) {  // 1 to 8 bytes
        if (bad_ || end_ - at_ < static_cast<std::size_t>(size)) return fail_zero();
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | section_.data[at_ + i];
        at_ += size;
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(fixed(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
    std::uint64_t u64() { return fixed(8); }
    std::uint64_t uleb() {
        // Most numbers of the debug information fit in one byte.
        if (at_ < end_ && section_.data[at_] < 0x80) return section_.data[at_++];
        return long_uleb();
    }
    std::int64_t sleb();
    // A section offset: 8 bytes in the 64-bit format, else 4.
    std::uint64_t offset_field(bool dwarf64) { return fixed(dwarf64 ? 8 : 4); }
    // A NUL-terminated text in place; null when it runs past the end.
    const char* text();
    void skip(std::uint64_t count);

    // The initial length of a unit or table: sets dwarf64, and gives the
    // offset behind the unit; bad when it does not fit the section.
    std::size_t unit_end(bool& dwarf64);

private:
    std::uint64_t long_uleb();
    // A LEB128 number's bits, how many bits its bytes carry, and its last byte.
    std::uint64_t leb_bits(int& width, std::uint8_t& last);
    std::uint64_t fail_zero() {
        fail();
        return 0;
    }
    void fail() {
        bad_ = true;
        at_ = end_;
    }

    SECTION section_{};
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool bad_ = true;
};

// The NUL-terminated text at offset in the section; null when none.
const char* text_at(SECTION section, std::uint64_t offset);

// Entry index of a table of size-byte values (1 to 8) that starts at base in
// the section: offsets of texts or range lists, addresses. False when the
// entry does not lie wholly in the section; no sum or product can wrap.
bool table_entry(SECTION section, std::uint64_t base, std::uint64_t index, int size, std::uint64_t& value);

}  // namespace console::platform::dwarf
