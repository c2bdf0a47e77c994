#include "console/platform/dwarf/section_reader.hpp"

namespace console::platform::dwarf {

std::uint64_t SECTIONREADER::long_uleb() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        if (at_ >= end_) {
            fail();
            return 0;
        }
        const std::uint8_t byte = section_.data[at_++];
        if (shift < 64) value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

std::int64_t SECTIONREADER::sleb() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        if (at_ >= end_) {
            fail();
            return 0;
        }
        const std::uint8_t byte = section_.data[at_++];
        if (shift < 64) value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) {
            if (shift + 7 < 64 && (byte & 0x40) != 0) value |= ~std::uint64_t{0} << (shift + 7);
            return static_cast<std::int64_t>(value);
        }
    }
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
    if (bad_ || end_ - at_ < count) {
        fail();
        return;
    }
    at_ += count;
}

std::size_t SECTIONREADER::unit_end(bool& dwarf64) {
    std::uint64_t length = u32();
    dwarf64 = length == 0xFFFFFFFFu;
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

}  // namespace console::platform::dwarf
