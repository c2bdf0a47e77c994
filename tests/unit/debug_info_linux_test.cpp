// Linux's line lookup over debug information built here, byte by byte: the
// damaged shapes that once made it run for ever must end with no answer.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/dwarf/units.hpp"
#include "console/platform/dwarf/work_budget.hpp"

namespace {

using namespace console::platform::dwarf;

struct BYTES : std::vector<std::uint8_t> {
    BYTES& u8(std::uint8_t v) {
        push_back(v);
        return *this;
    }
    BYTES& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    BYTES& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    BYTES& u64(std::uint64_t v) { return u32(v & 0xFFFFFFFF).u32(v >> 32); }
    BYTES& uleb(std::uint64_t v) {
        do {
            std::uint8_t byte = v & 0x7F;
            v >>= 7;
            u8(v != 0 ? byte | 0x80 : byte);
        } while (v != 0);
        return *this;
    }
    SECTION section() const { return SECTION{data(), size()}; }
};

// A version 5 unit over the addresses 0x1000 to 0x2000, holding the entries
// of abbreviation 2 that `entry` writes, each in turn.
template <typename ENTRYWRITER>
BYTES unit_of(int entries, ENTRYWRITER entry) {
    BYTES body;
    body.uleb(1).u64(0x1000).u64(0x1000);  // the unit: low_pc, high_pc as a length
    for (int i = 0; i < entries; ++i) entry(body);
    body.u8(0);
    BYTES info;
    info.u32(static_cast<std::uint32_t>(body.size() + 8)).u16(5).u8(1).u8(8).u32(0);
    info.insert(info.end(), body.begin(), body.end());
    return info;
}

// Abbreviation 1: the unit, with children; 2: a childless routine whose
// attributes are the pairs given.
BYTES abbreviations(std::initializer_list<std::pair<int, int>> routine) {
    BYTES abbrev;
    abbrev.uleb(1).uleb(0x11).u8(1).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x07).u8(0).u8(0);
    abbrev.uleb(2).uleb(0x2e).u8(0);
    for (auto [name, form] : routine) abbrev.uleb(name).uleb(form);
    abbrev.u8(0).u8(0).u8(0);
    return abbrev;
}

TEST(DamagedDebugInformation, RoutinesSharingOneLongRangeListEndWithoutAnAnswer) {
    // 20,000 routines, each with the same list of 100,000 ranges, none of
    // them holding the address: read in full, 2,000,000,000 ranges.
    const BYTES abbrev = abbreviations({{0x55, 0x17}});  // DW_AT_ranges, sec_offset
    const BYTES info = unit_of(20000, [](BYTES& b) { b.uleb(2).u32(0); });
    BYTES ranges;
    for (int i = 0; i < 100000; ++i) ranges.u8(4).uleb(0x10).uleb(0x11);  // DW_RLE_offset_pair
    ranges.u8(0);
    DEBUGSECTIONS sections{};
    sections.info = info.section();
    sections.abbrev = abbrev.section();
    sections.rnglists = ranges.section();
    forget_abbreviations();
    const PLACE place = place_at(sections, 0x1800);
    EXPECT_EQ(place.routine, nullptr);
    EXPECT_EQ(steps_left, 0u);  // it stopped because it had taken its steps
}

TEST(DamagedDebugInformation, ARoutineDeclaredByItselfManyTimesHasNoName) {
    // Eight references from the routine to itself: followed each in turn,
    // eight to the seventeenth power entries.
    const BYTES abbrev = abbreviations({{0x11, 0x01}, {0x12, 0x07}, {0x47, 0x13}, {0x47, 0x13}, {0x47, 0x13},
                                        {0x47, 0x13}, {0x47, 0x13}, {0x47, 0x13}, {0x47, 0x13}, {0x47, 0x13}});
    const BYTES info = unit_of(1, [](BYTES& b) {
        const auto self = static_cast<std::uint32_t>(b.size() + 12);  // behind the unit's 12-byte header
        b.uleb(2).u64(0x1000).u64(0x100);
        for (int i = 0; i < 8; ++i) b.u32(self);
    });
    DEBUGSECTIONS sections{};
    sections.info = info.section();
    sections.abbrev = abbrev.section();
    forget_abbreviations();
    const PLACE place = place_at(sections, 0x1010);
    EXPECT_EQ(place.routine, nullptr);
    EXPECT_EQ(place.line, 0);
}

}  // namespace
