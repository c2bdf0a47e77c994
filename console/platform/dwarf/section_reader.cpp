/*
 * Bounds-checked reading of variable-length numbers, texts and unit lengths, each moving the
 * reader's offset on. A failed read marks the reader bad and puts it at its end, so callers may
 * read several fields and test bad() once.
 */
#include "console/platform/dwarf/section_reader.hpp"

namespace console::platform::dwarf {

// Seven bits a byte, lowest first: 0x80 0x01 gives 128.
std::uint64_t SECTIONREADER::leb_bits(int& width, std::uint8_t& last) {
    std::uint64_t value = 0;
    width = 0;
    for (;;) {
        if (at_ >= end_) {
            fail();
            return 0;
        }
        last = section_.data[at_++];
        if (width < 64) {  // bits past the 64th are dropped, however many bytes carry them
            value |= std::uint64_t{last & 0x7Fu} << width;
            width += 7;
        }
        if ((last & 0x80) == 0) return value;
    }
}

std::uint64_t SECTIONREADER::long_uleb() {
    int width = 0;
    std::uint8_t last = 0;
    return leb_bits(width, last);
}

std::int64_t SECTIONREADER::sleb() {
    int width = 0;
    std::uint8_t last = 0;
    std::uint64_t value = leb_bits(width, last);
    if (bad_) return 0;  // a cut number's last byte read is no sign
    // 0x7F gives width 7 and becomes -1. Ten bytes give width 70, and a shift that wide would be
    // undefined.
    if (width < 64 && (last & 0x40) != 0) value |= ~std::uint64_t{0} << width;  // the sign, extended
    return static_cast<std::int64_t>(value);
}

const char* SECTIONREADER::text() {
    for (std::size_t i = at_; i < end_; ++i) {
        if (section_.data[i] == 0) {
            const char* text = reinterpret_cast<const char*>(section_.data + at_);
            at_ = i + 1;
            return text;
        }
    }
    fail();
    return nullptr;
}

void SECTIONREADER::skip(std::uint64_t count) {
    // bad_ comes first: a reader made past its end has at_ above end_, and the difference would
    // wrap.
    if (bad_ || end_ - at_ < count) {
        fail();
        return;
    }
    at_ += count;
}

std::size_t SECTIONREADER::unit_end(bool& dwarf64) {
    std::uint64_t length = u32();
    dwarf64 = length == 0xFFFFFFFFu;
    // The all-ones word is only a mark; the real length follows in eight bytes.
    if (dwarf64) length = u64();
    if (bad_ || end_ - at_ < length) {
        fail();
        return at_;
    }
    return at_ + length;
}

const char* text_at(SECTION section, std::uint64_t offset) {
    if (offset >= section.size) return nullptr;
    SECTIONREADER reader(section, offset);
    return reader.text();
}

bool table_entry(SECTION section, std::uint64_t base, std::uint64_t index, int size, std::uint64_t& value) {
    const auto width = static_cast<std::uint64_t>(size);
    // Dividing instead of multiplying avoids overflow and drops a cut last entry: size 22, base 8
    // and width 4 allow indexes 0 to 2.
    if (base > section.size || index >= (section.size - base) / width) return false;
    SECTIONREADER entry(section, static_cast<std::size_t>(base + index * width));
    value = entry.fixed(size);
    return !entry.bad();
}

}  // namespace console::platform::dwarf
