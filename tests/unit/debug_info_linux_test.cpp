// Linux's line lookup over debug information built here, byte by byte: the
// damaged shapes that once made it run for ever must end with no answer, and
// the unit that holds an address is found however the units are indexed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/dwarf/units.hpp"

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
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    const PLACE place = place_at(*lookup, 0x1800);
    EXPECT_EQ(place.routine, nullptr);
    EXPECT_EQ(lookup->steps_left, 0u);  // it stopped because it had taken its steps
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
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    const PLACE place = place_at(*lookup, 0x1010);
    EXPECT_EQ(place.routine, nullptr);
    EXPECT_EQ(place.line, 0);
}

// Units over the stretches given, each holding one routine of the same
// stretch named "r" and its number; abbreviations as abbreviations() makes
// them, the routine's attributes being name, low_pc and high_pc.
struct STRETCH {
    std::uint64_t start, length;
};

BYTES units_over(const std::vector<STRETCH>& stretches, std::vector<std::uint32_t>& offsets) {
    BYTES info;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        BYTES body;
        body.uleb(1).u64(stretches[i].start).u64(stretches[i].length);
        body.uleb(2);
        const std::string name = "r" + std::to_string(i);
        for (char c : name) body.u8(static_cast<std::uint8_t>(c));
        body.u8(0).u64(stretches[i].start).u64(stretches[i].length);
        body.u8(0);
        offsets.push_back(static_cast<std::uint32_t>(info.size()));
        info.u32(static_cast<std::uint32_t>(body.size() + 8)).u16(5).u8(1).u8(8).u32(0);
        info.insert(info.end(), body.begin(), body.end());
    }
    return info;
}

// One set of .debug_aranges naming the unit at offset, over the stretches.
void arange_set(BYTES& aranges, std::uint32_t unit, const std::vector<STRETCH>& stretches) {
    BYTES set;
    set.u16(2).u32(unit).u8(8).u8(0).u32(0);  // padded to 16 bytes from the set's start
    for (const STRETCH& stretch : stretches) set.u64(stretch.start).u64(stretch.length);
    set.u64(0).u64(0);
    aranges.u32(static_cast<std::uint32_t>(set.size()));
    aranges.insert(aranges.end(), set.begin(), set.end());
}

struct UNITCASE {
    const char* name;
    std::vector<STRETCH> units;
    std::vector<int> listed;  // units .debug_aranges lists, with their stretches; none: no section
    std::uint64_t address;
    const char* routine;
};

class UnitIndex : public testing::TestWithParam<UNITCASE> {};

TEST_P(UnitIndex, FindsTheUnitThatHoldsTheAddress) {
    const UNITCASE& c = GetParam();
    const BYTES abbrev = abbreviations({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x07}});  // name, low_pc, high_pc
    std::vector<std::uint32_t> offsets;
    const BYTES info = units_over(c.units, offsets);
    BYTES aranges;
    for (int unit : c.listed) arange_set(aranges, offsets[unit], {c.units[unit]});
    DEBUGSECTIONS sections{};
    sections.info = info.section();
    sections.abbrev = abbrev.section();
    if (!aranges.empty()) sections.aranges = aranges.section();
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    const PLACE place = place_at(*lookup, c.address);
    if (c.routine == nullptr) {
        EXPECT_EQ(place.routine, nullptr);
    } else {
        EXPECT_STREQ(place.routine, c.routine);
    }
}

// Stretches for more units than the index has room for.
std::vector<STRETCH> many_units(std::size_t count) {
    std::vector<STRETCH> units;
    for (std::size_t i = 0; i < count; ++i) units.push_back({0x1000 + 0x10 * i, 0x10});
    return units;
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitIndex,
    testing::Values(
        UNITCASE{"from_the_units", {{0x1000, 0x100}, {0x1100, 0x100}}, {}, 0x1180, "r1"},
        UNITCASE{"from_the_aranges", {{0x1000, 0x100}, {0x1100, 0x100}}, {0, 1}, 0x1180, "r1"},
        // A unit the linker dropped keeps a stretch from 0 over the code that is there.
        UNITCASE{"the_latest_start_from_the_units", {{0x0, 0x2000}, {0x1100, 0x100}}, {}, 0x1180, "r1"},
        UNITCASE{"the_latest_start_from_the_aranges", {{0x0, 0x2000}, {0x1100, 0x100}}, {0, 1}, 0x1180, "r1"},
        UNITCASE{"the_latest_start_listed_first", {{0x1100, 0x100}, {0x0, 0x2000}}, {0, 1}, 0x1180, "r0"},
        UNITCASE{"a_unit_the_aranges_leave_out", {{0x1000, 0x100}, {0x1100, 0x100}}, {0}, 0x1180, "r1"},
        UNITCASE{"no_unit_there", {{0x1000, 0x100}, {0x1100, 0x100}}, {}, 0x1200, nullptr},
        UNITCASE{"no_unit_there_by_the_aranges", {{0x1000, 0x100}, {0x1100, 0x100}}, {0, 1}, 0x1200, nullptr}),
    [](const testing::TestParamInfo<UNITCASE>& info) { return std::string(info.param.name); });

TEST(FullUnitIndex, UnitsPastItsRoomAreReadOneByOne) {
    const std::size_t count = UNITINDEX::room + 100;
    const BYTES abbrev = abbreviations({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x07}});
    std::vector<std::uint32_t> offsets;
    const BYTES info = units_over(many_units(count), offsets);
    DEBUGSECTIONS sections{};
    sections.info = info.section();
    sections.abbrev = abbrev.section();
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    for (std::size_t unit : {std::size_t{0}, count / 2, count - 1}) {
        const PLACE place = place_at(*lookup, 0x1000 + 0x10 * unit + 4);
        EXPECT_STREQ(place.routine, ("r" + std::to_string(unit)).c_str()) << unit;
    }
    EXPECT_EQ(lookup->units.state, UNITINDEX::STATE::UNUSABLE);
}

TEST(UnitIndex, AnArangeNamingAnotherUnitIsNotTaken) {
    // The set of the first unit lists the second unit's code: the first
    // unit's own range does not hold the address, the second unit's does.
    const std::vector<STRETCH> units{{0x1000, 0x100}, {0x1100, 0x100}};
    const BYTES abbrev = abbreviations({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x07}});
    std::vector<std::uint32_t> offsets;
    const BYTES info = units_over(units, offsets);
    BYTES aranges;
    arange_set(aranges, offsets[0], {units[1]});
    DEBUGSECTIONS sections{};
    sections.info = info.section();
    sections.abbrev = abbrev.section();
    sections.aranges = aranges.section();
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    EXPECT_STREQ(place_at(*lookup, 0x1180).routine, "r1");
}

// A unit over 0x1000 to 0x1200 named "unit.cpp", whose one routine "r" takes
// its name through a reference at routine_reference (an offset in the unit),
// and whose line table has one sequence: line 7 from 0x1000, ended at 0x1010.
struct LINEDUNIT {
    BYTES abbrev, info, line;
};

LINEDUNIT lined_unit(std::uint32_t routine_reference) {
    LINEDUNIT u;
    // 1: the unit: name, low_pc, high_pc, stmt_list. 2: a routine with
    // low_pc, high_pc and an abstract origin. 3: a routine with a name.
    u.abbrev.uleb(1).uleb(0x11).u8(1).uleb(0x03).uleb(0x08).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x07);
    u.abbrev.uleb(0x10).uleb(0x17).u8(0).u8(0);
    u.abbrev.uleb(2).uleb(0x2e).u8(0).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x07).uleb(0x31).uleb(0x13).u8(0).u8(0);
    u.abbrev.uleb(3).uleb(0x2e).u8(0).uleb(0x03).uleb(0x08).u8(0).u8(0);
    u.abbrev.u8(0);
    BYTES body;
    body.uleb(1);
    for (char c : std::string("unit.cpp")) body.u8(static_cast<std::uint8_t>(c));
    body.u8(0).u64(0x1000).u64(0x200).u32(0);
    body.uleb(2).u64(0x1000).u64(0x200).u32(routine_reference);
    body.uleb(3).u8('r').u8(0);
    body.u8(0);
    u.info.u32(static_cast<std::uint32_t>(body.size() + 8)).u16(5).u8(1).u8(8).u32(0);
    u.info.insert(u.info.end(), body.begin(), body.end());
    // A version 4 line table: no directories, one file, then the program.
    BYTES header;
    header.u8(1).u8(1).u8(1).u8(static_cast<std::uint8_t>(-5)).u8(14).u8(13);
    for (std::uint8_t length : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) header.u8(length);
    header.u8(0);
    for (char c : std::string("a.cpp")) header.u8(static_cast<std::uint8_t>(c));
    header.u8(0).uleb(0).uleb(0).uleb(0).u8(0);
    BYTES program;
    program.u8(0).uleb(9).u8(2).u64(0x1000);  // DW_LNE_set_address
    program.u8(3).uleb(6);                     // DW_LNS_advance_line to 7
    program.u8(1);                             // DW_LNS_copy
    program.u8(2).uleb(0x10);                  // DW_LNS_advance_pc
    program.u8(0).uleb(1).u8(1);               // DW_LNE_end_sequence
    BYTES table;
    table.u16(4).u32(static_cast<std::uint32_t>(header.size()));
    table.insert(table.end(), header.begin(), header.end());
    table.insert(table.end(), program.begin(), program.end());
    u.line.u32(static_cast<std::uint32_t>(table.size()));
    u.line.insert(u.line.end(), table.begin(), table.end());
    return u;
}

struct LINECASE {
    std::uint64_t address;
    int line;  // 0: none
};

TEST(SourceLines, ARowCountsOnlyInsideItsSequence) {
    const LINEDUNIT u = lined_unit(0);
    DEBUGSECTIONS sections{};
    sections.info = u.info.section();
    sections.abbrev = u.abbrev.section();
    sections.line = u.line.section();
    const auto lookup = std::make_unique<LOOKUP>();
    lookup->use(sections);
    const LINECASE cases[] = {{0x1000, 7}, {0x100F, 7}, {0x1010, 7}, {0x1011, 0}, {0x1180, 0}};
    for (const LINECASE& c : cases) {
        const PLACE place = place_at(*lookup, c.address);
        EXPECT_EQ(place.line, c.line) << std::hex << c.address;
        if (c.line != 0) {
            EXPECT_STREQ(place.file, "a.cpp") << std::hex << c.address;
        }
    }
}

TEST(ReferencedName, OnlyARoutineNamesARoutine) {
    // The routine's abstract origin at the unit's own entry (12, behind the
    // header), whose name is the source file's; then at routine 3's (63).
    const std::pair<std::uint32_t, const char*> cases[] = {{12, nullptr}, {63, "r"}};
    for (const auto& [reference, name] : cases) {
        const LINEDUNIT u = lined_unit(reference);
        DEBUGSECTIONS sections{};
        sections.info = u.info.section();
        sections.abbrev = u.abbrev.section();
        const auto lookup = std::make_unique<LOOKUP>();
        lookup->use(sections);
        const PLACE place = place_at(*lookup, 0x1100);
        if (name == nullptr) {
            EXPECT_EQ(place.routine, nullptr) << reference;
        } else {
            EXPECT_STREQ(place.routine, name) << reference;
        }
    }
}

}  // namespace
