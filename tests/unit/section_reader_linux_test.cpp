// The bounds-checked reader of a debug section: LEB128 numbers of any length,
// and numbers or texts cut off by the section's end. A cut one leaves the
// reader bad and yields nothing; it never reads the byte behind the section.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/section_reader.hpp"

namespace {

using console::platform::dwarf::SECTION;
using console::platform::dwarf::SECTIONREADER;

using BYTES = std::vector<std::uint8_t>;

BYTES repeated(std::uint8_t byte, int count, BYTES tail) {
    BYTES bytes(count, byte);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct LEBCASE {
    const char* what;
    BYTES bytes;
    std::uint64_t unsigned_value;
    std::int64_t signed_value;
};

TEST(SectionReader, ReadsLeb128NumbersDroppingTheBitsPastThe64th) {
    const LEBCASE cases[] = {
        {"one byte", {0x02}, 2, 2},
        {"one byte, the sign set", {0x7F}, 0x7F, -1},
        {"two bytes", {0x80, 0x01}, 0x80, 0x80},
        {"two bytes, the sign set", {0x80, 0x7F}, 0x3F80, -128},
        {"ten bytes, all 64 bits set", repeated(0xFF, 9, {0x01}), ~std::uint64_t{0}, -1},
        {"ten bytes, only the 64th bit set", repeated(0x80, 9, {0x7F}), std::uint64_t{1} << 63, INT64_MIN},
        // Bytes 11 and on carry bits 70 and up: nothing of them is kept.
        {"eleven bytes, a bit past the 70th", repeated(0x80, 10, {0x01}), 0, 0},
        {"twelve bytes, bits past the 77th", repeated(0x80, 11, {0x7F}), 0, 0},
        {"twenty bytes of all ones", repeated(0xFF, 19, {0x7F}), ~std::uint64_t{0}, -1},
        {"a long run of zeros behind a value", repeated(0x85, 1, repeated(0x80, 14, {0x00})), 5, 5},
    };
    for (const LEBCASE& c : cases) {
        SCOPED_TRACE(c.what);
        const SECTION section{c.bytes.data(), c.bytes.size()};
        SECTIONREADER as_unsigned(section, 0);
        EXPECT_EQ(as_unsigned.uleb(), c.unsigned_value);
        SECTIONREADER as_signed(section, 0);
        EXPECT_EQ(as_signed.sleb(), c.signed_value);
        for (const SECTIONREADER* reader : {&as_unsigned, &as_signed}) {
            EXPECT_FALSE(reader->bad());
            EXPECT_EQ(reader->offset(), c.bytes.size());  // every byte of the number taken
        }
    }
}

enum class READ { ULEB, SLEB, TEXT };

struct CUTCASE {
    const char* what;
    BYTES bytes;
    std::size_t start;      // where the cut number or text begins
    READ read;
    std::uint8_t behind;    // a byte that, read, would complete it
};

// Where the section lies: alone at the end of its heap block, so that
// AddressSanitizer sees a read past it; with the completing byte right behind
// it in the block; or with that byte in the section but past the reader's end
// (the next unit's first byte).
enum class LAYOUT { END_OF_BLOCK, BYTE_BEHIND, READER_END };

TEST(SectionReader, ANumberOrTextCutByTheEndMarksTheReaderBad) {
    const CUTCASE cases[] = {
        {"no byte left for a number", {0x05}, 1, READ::ULEB, 0x01},
        {"no byte left for a signed number", {0x05}, 1, READ::SLEB, 0x01},
        {"a number's last byte continued", {0x81}, 0, READ::ULEB, 0x01},
        {"a long number continued at the end", {0x05, 0xFF, 0xFF}, 1, READ::ULEB, 0x01},
        {"ten bytes continued at the end", repeated(0x80, 10, {}), 0, READ::ULEB, 0x01},
        // The sign of the last byte read is not extended over the zero.
        {"a signed number continued at the end", {0xC0}, 0, READ::SLEB, 0x01},
        {"a text without its NUL", {'a', 'b'}, 0, READ::TEXT, 0x00},
    };
    const struct {
        LAYOUT layout;
        const char* name;
    } layouts[] = {{LAYOUT::END_OF_BLOCK, "at its block's end"},
                   {LAYOUT::BYTE_BEHIND, "a byte behind it"},
                   {LAYOUT::READER_END, "a byte behind the reader's end"}};
    for (const CUTCASE& c : cases) {
        for (const auto& [layout, name] : layouts) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << name);
            BYTES block = c.bytes;
            if (layout != LAYOUT::END_OF_BLOCK) block.push_back(c.behind);
            block.shrink_to_fit();
            const std::size_t end = c.bytes.size();
            const SECTION section{block.data(), layout == LAYOUT::READER_END ? block.size() : end};
            SECTIONREADER reader(section, 0, end);
            reader.skip(c.start);
            ASSERT_FALSE(reader.bad());
            switch (c.read) {
            case READ::ULEB: EXPECT_EQ(reader.uleb(), 0u); break;
            case READ::SLEB: EXPECT_EQ(reader.sleb(), 0); break;
            case READ::TEXT: EXPECT_EQ(reader.text(), nullptr); break;
            }
            EXPECT_TRUE(reader.bad());
            EXPECT_TRUE(reader.at_end());
            EXPECT_EQ(reader.offset(), end);
        }
    }
}

// Entries of an offsets or addresses table: 8 bytes of section, a table of
// 4-byte entries from base 2. An index whose product with the size wraps
// round to a small number must not read an entry inside the section.
struct ENTRYCASE {
    std::uint64_t base, index;
    int size;
    std::optional<std::uint64_t> value;  // none: no such entry
};

TEST(SectionReader, ATableEntryOutsideTheSectionIsNone) {
    const BYTES bytes{0xAA, 0xBB, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const SECTION section{bytes.data(), bytes.size()};
    const ENTRYCASE cases[] = {
        {2, 0, 4, 0x04030201},
        {2, 2, 2, 0x0605},
        {0, 0, 8, 0x0605040302'01BBAAull},
        {2, 1, 4, std::nullopt},                       // 2 of its 4 bytes past the end
        {8, 0, 1, std::nullopt},                       // the base at the end
        {9, 0, 1, std::nullopt},                       // the base past the end
        {2, 0x4000000000000000ull, 4, std::nullopt},   // index × 4 wraps to 0
        {2, 0x2000000000000001ull, 8, std::nullopt},   // index × 8 wraps to 8
        {~0ull, 1, 4, std::nullopt},                   // base + index × size wraps
    };
    for (const ENTRYCASE& c : cases) {
        std::uint64_t value = 0;
        const bool found = console::platform::dwarf::table_entry(section, c.base, c.index, c.size, value);
        EXPECT_EQ(found, c.value.has_value()) << c.base << " " << c.index << " " << c.size;
        if (found && c.value) {
            EXPECT_EQ(value, *c.value) << c.base << " " << c.index;
        }
    }
}

}  // namespace
