// The call frame rules of .eh_frame tables built here byte by byte, in the
// shapes GCC gives 32-bit x86 routines: a frame set up and taken down, a leaf
// without one, an epilogue in the middle behind a remembered row, the long
// forms of each instruction; the encodings of an entry's addresses; and
// tables that are damaged, cut, or hold what the reader does not take, which
// give no answer. Each table is given alone in a heap block of its own size,
// so that AddressSanitizer sees a read past its end.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/call_frames.hpp"

namespace {

using console::platform::dwarf::CALLFRAMES;
using console::platform::dwarf::frame_rules;
using console::platform::dwarf::FRAMERULES;
using console::platform::dwarf::SAVEDREGISTER;
using console::platform::dwarf::SECTION;

using BYTES = std::vector<std::uint8_t>;

// The DWARF numbers of i386's registers the tables use.
constexpr std::uint8_t ECX = 1, ESP = 4, EBP = 5, EIP = 8;

// Where the tables lie, far from the code they describe (as in a PE image).
constexpr std::uint64_t SECTION_ADDRESS = 0x10020000;

constexpr std::uint8_t PCREL_SDATA4 = 0x1B;
constexpr std::uint8_t UDATA4 = 0x03;
constexpr std::uint8_t ULEB128 = 0x01;
constexpr std::uint8_t ABSPTR = 0x00;

// The header of GCC's common entries for i386, behind the length and the
// id: version 1, "zR", code alignment 1, data alignment -4, the return
// address in column 8, entries' addresses pc-relative 4-byte numbers.
const BYTES GCC_HEADER = {1, 'z', 'R', 0, 1, 0x7C, EIP, 1, PCREL_SDATA4};
// At a routine's entry: the CFA is esp + 4, the return address at CFA - 4.
const BYTES GCC_ENTRY_RULES = {0x0C, ESP, 4, 0x80 | EIP, 1};

void put(BYTES& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A .eh_frame table, entry by entry. Each entry is padded with nops to four
// bytes, as GCC pads it.
struct TABLE {
    BYTES bytes;
    int address_size = 4;

    std::size_t entry_start(std::uint32_t id) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 8);
        put(bytes, at + 4, id, 4);
        return at;
    }
    void entry_end(std::size_t at, const BYTES& instructions) {
        bytes.insert(bytes.end(), instructions.begin(), instructions.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        put(bytes, at, bytes.size() - at - 4, 4);
    }
    void append(const BYTES& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    std::size_t common(const BYTES& header = GCC_HEADER, const BYTES& instructions = GCC_ENTRY_RULES) {
        const std::size_t at = entry_start(0);
        append(header);
        entry_end(at, instructions);
        return at;
    }
    // The routine's addresses in the encoding; augmentation data (its
    // length first) where the common entry's augmentation begins with 'z'.
    std::size_t routine(std::size_t common_at, std::uint64_t start, std::uint64_t length, const BYTES& instructions,
                        std::uint8_t encoding = PCREL_SDATA4, const BYTES& augmentation = {0}) {
        const std::size_t at = entry_start(0);
        put(bytes, at + 4, at + 4 - common_at, 4);
        address(start, encoding, true);
        address(length, encoding, false);
        append(augmentation);
        entry_end(at, instructions);
        return at;
    }
    void address(std::uint64_t value, std::uint8_t encoding, bool counted) {
        const std::size_t at = bytes.size();
        switch (encoding & 0x0F) {
            case ULEB128:
                do {
                    bytes.push_back(static_cast<std::uint8_t>((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
                    value >>= 7;
                } while (value != 0);
                return;
            case ABSPTR: bytes.resize(at + address_size); put(bytes, at, value, address_size); return;
            default:
                if (counted && (encoding & 0x70) == 0x10) value -= SECTION_ADDRESS + at;
                bytes.resize(at + 4);
                put(bytes, at, value, 4);
        }
    }
};

// The table alone in a heap block of exactly its size.
struct BLOCK {
    std::unique_ptr<std::uint8_t[]> bytes;
    CALLFRAMES frames;
    BLOCK(const TABLE& table, std::size_t length) : bytes(new std::uint8_t[length > 0 ? length : 1]) {
        std::memcpy(bytes.get(), table.bytes.data(), length);
        frames = CALLFRAMES{SECTION{bytes.get(), length}, SECTION_ADDRESS, table.address_size};
    }
};

std::string saved(const SAVEDREGISTER& how) { return how.saved ? "c" + std::to_string(how.offset) : "u"; }

// What the rules at a pc say, in objdump's words: "esp+4 ebp=c-8".
std::string told(const CALLFRAMES& frames, std::uint64_t pc) {
    FRAMERULES rules;
    if (!frame_rules(frames, pc, EBP, rules)) return "none";
    const char* const names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    std::string text = rules.cfa_register < 8 ? names[rules.cfa_register] : "r" + std::to_string(rules.cfa_register);
    text += "+" + std::to_string(rules.cfa_offset);
    text += " ebp=" + saved(rules.frame_pointer);
    // Every table here saves it where GCC's do.
    if (saved(rules.return_address) != "c-4") text += " ra=" + saved(rules.return_address);
    return text;
}

// Four routines behind one common entry, as GCC describes them:
constexpr std::uint64_t FRAMED = 0x1000;      // push ebp; mov ebp,esp; ...; pop ebp at 0x101e; ret
constexpr std::uint64_t LEAF = 0x1020;        // no frame, 16 bytes; nothing behind it up to 0x1040
constexpr std::uint64_t TWO_RETURNS = 0x1040;  // a frame; a ret at 0x1050 in the middle, the last at 0x106f
constexpr std::uint64_t LONG_FORMS = 0x1100;  // the long instructions, over 128 KiB

struct LAIDOUT {
    TABLE table;
    std::size_t ends[4];  // behind each routine's entry
};

LAIDOUT routines() {
    LAIDOUT laid;
    TABLE& t = laid.table;
    const std::size_t common = t.common();
    const BYTES prologue = {0x41, 0x0E, 8, 0x80 | EBP, 2, 0x42, 0x0D, EBP};  // CFA esp+8, ebp saved; CFA ebp+8
    const BYTES epilogue = {0xC0 | EBP, 0x0C, ESP, 4};                        // ebp restored, CFA esp+4
    BYTES framed = prologue;
    framed.push_back(0x40 | 0x1C);  // to 0x101f, the ret
    framed.insert(framed.end(), epilogue.begin(), epilogue.end());
    t.routine(common, FRAMED, 0x20, framed);
    laid.ends[0] = t.bytes.size();
    t.routine(common, LEAF, 0x10, {});
    laid.ends[1] = t.bytes.size();
    BYTES two = prologue;
    two.push_back(0x40 | 0x0D);  // to 0x1050, the ret in the middle
    two.push_back(0x0A);
    two.insert(two.end(), epilogue.begin(), epilogue.end());
    for (std::uint8_t byte : {0x41, 0x0B, 0x40 | 0x1E}) two.push_back(byte);  // the frame back; to 0x106f
    two.insert(two.end(), epilogue.begin(), epilogue.end());
    t.routine(common, TWO_RETURNS, 0x30, two);
    laid.ends[2] = t.bytes.size();
    t.routine(common, LONG_FORMS, 0x20000,
              {0x02, 0x10,                    // advance_loc1 to 0x1110
               0x0E, 8, 0x05, EBP, 2,         // CFA esp+8; offset_extended: ebp at CFA-8
               0x2E, 0x10,                    // GNU_args_size 16
               0x03, 0x00, 0x10,              // advance_loc2 to 0x2110
               0x0C, EBP, 8,                  // CFA ebp+8
               0x04, 0x00, 0x00, 0x01, 0x00,  // advance_loc4 to 0x12110
               0x06, EBP, 0x0C, ESP, 4});     // restore_extended ebp; CFA esp+4
    laid.ends[3] = t.bytes.size();
    return laid;
}

struct ROWCASE {
    const char* what;
    std::uint64_t pc;
    const char* rules;
    int routine;  // whose entry answers; -1 for none
};

const ROWCASE row_cases[] = {
    {"framed: at the entry", FRAMED, "esp+4 ebp=u", 0},
    {"framed: ebp pushed", FRAMED + 1, "esp+8 ebp=c-8", 0},
    {"framed: before the mov", FRAMED + 2, "esp+8 ebp=c-8", 0},
    {"framed: the frame set up", FRAMED + 3, "ebp+8 ebp=c-8", 0},
    {"framed: the last instruction with the frame", FRAMED + 0x1E, "ebp+8 ebp=c-8", 0},
    {"framed: after the epilogue", FRAMED + 0x1F, "esp+4 ebp=u", 0},
    {"leaf: first byte", LEAF, "esp+4 ebp=u", 1},
    {"leaf: last byte", LEAF + 0xF, "esp+4 ebp=u", 1},
    {"between routines", LEAF + 0x10, "none", -1},
    {"before the first routine", FRAMED - 1, "none", -1},
    {"two returns: the frame set up", TWO_RETURNS + 3, "ebp+8 ebp=c-8", 2},
    {"two returns: the ret in the middle", TWO_RETURNS + 0x10, "esp+4 ebp=u", 2},
    {"two returns: the frame remembered", TWO_RETURNS + 0x11, "ebp+8 ebp=c-8", 2},
    {"two returns: the last instruction with the frame", TWO_RETURNS + 0x2E, "ebp+8 ebp=c-8", 2},
    {"two returns: the last ret", TWO_RETURNS + 0x2F, "esp+4 ebp=u", 2},
    {"long forms: before advance_loc1", LONG_FORMS + 0xF, "esp+4 ebp=u", 3},
    {"long forms: offset_extended", LONG_FORMS + 0x10, "esp+8 ebp=c-8", 3},
    {"long forms: advance_loc2", LONG_FORMS + 0x1010, "ebp+8 ebp=c-8", 3},
    {"long forms: before advance_loc4", LONG_FORMS + 0x1100F, "ebp+8 ebp=c-8", 3},
    {"long forms: restore_extended", LONG_FORMS + 0x11010, "esp+4 ebp=u", 3},
    {"long forms: last byte", LONG_FORMS + 0x1FFFF, "esp+4 ebp=u", 3},
    {"long forms: past the end", LONG_FORMS + 0x20000, "none", -1},
};

TEST(CallFrames, GivesTheRulesOfTheRowThatHoldsThePc) {
    const LAIDOUT laid = routines();
    const BLOCK block(laid.table, laid.table.bytes.size());
    for (const ROWCASE& c : row_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(told(block.frames, c.pc), c.rules);
    }
}

// Cut anywhere, the table answers for a pc only when the entry that covers
// it lies wholly before the cut; it never reads past the cut.
TEST(CallFrames, ACutTableAnswersOnlyWithTheWholeEntry) {
    const LAIDOUT laid = routines();
    for (std::size_t length = 0; length < laid.table.bytes.size(); ++length) {
        const BLOCK block(laid.table, length);
        for (const ROWCASE& c : row_cases) {
            const bool whole = c.routine >= 0 && laid.ends[c.routine] <= length;
            ASSERT_EQ(told(block.frames, c.pc), whole ? c.rules : "none") << c.what << ", cut at " << length;
        }
    }
}

struct SHAPE {
    const char* what;
    TABLE table;
    std::uint64_t start;  // of the one routine of 16 bytes described
};

// A table of one common entry in the encoding and one routine at start.
SHAPE shape(const char* what, const BYTES& header, std::uint8_t encoding, std::uint64_t start,
            const BYTES& augmentation = {0}, int address_size = 4) {
    SHAPE s{what, {}, start};
    s.table.address_size = address_size;
    const std::size_t common = s.table.common(header);
    s.table.routine(common, start, 0x10, {}, encoding, augmentation);
    return s;
}

TEST(CallFrames, ReadsTheEncodingsOfAnEntrysAddresses) {
    std::vector<SHAPE> shapes = {
        shape("zR, pc-relative 4-byte numbers", GCC_HEADER, PCREL_SDATA4, 0x1000),
        shape("zR, absolute 4-byte numbers", {1, 'z', 'R', 0, 1, 0x7C, EIP, 1, UDATA4}, UDATA4, 0x1000),
        shape("zR, absolute LEB128 numbers", {1, 'z', 'R', 0, 1, 0x7C, EIP, 1, ULEB128}, ULEB128, 0x12345),
        shape("no augmentation: absolute addresses", {1, 0, 1, 0x7C, EIP}, ABSPTR, 0x1000, {}),
        shape("no augmentation: 8-byte addresses", {1, 0, 1, 0x7C, EIP}, ABSPTR, 0x140001000, {}, 8),
        shape("version 3: the return address column a LEB128 number", {3, 'z', 'R', 0, 1, 0x7C, EIP, 1, PCREL_SDATA4},
              PCREL_SDATA4, 0x1000),
        // A personality routine and an LSDA pointer, which the rules pass over.
        shape("zPLR", {1, 'z', 'P', 'L', 'R', 0, 1, 0x7C, EIP, 7, 0x9B, 0x10, 0x20, 0x30, 0x40, 0x1B, PCREL_SDATA4},
              PCREL_SDATA4, 0x1000, {4, 0x11, 0x22, 0x33, 0x44}),
        shape("zR and a signal frame", {1, 'z', 'S', 'R', 0, 1, 0x7C, EIP, 1, PCREL_SDATA4}, PCREL_SDATA4, 0x1000),
    };
    // The linker leaves the end of one object's entries, a zero length,
    // before the next object's; and entries of other routines before.
    SHAPE behind{"behind a zero length and another object's entries", {}, 0x2000};
    behind.table.routine(behind.table.common(), 0x1000, 0x10, {});
    behind.table.append({0, 0, 0, 0});
    behind.table.routine(behind.table.common(), 0x2000, 0x10, {});
    shapes.push_back(behind);
    for (const SHAPE& s : shapes) {
        SCOPED_TRACE(s.what);
        const BLOCK block(s.table, s.table.bytes.size());
        EXPECT_EQ(told(block.frames, s.start), "esp+4 ebp=u");
        EXPECT_EQ(told(block.frames, s.start + 0xF), "esp+4 ebp=u");
        EXPECT_EQ(told(block.frames, s.start - 1), "none");
        EXPECT_EQ(told(block.frames, s.start + 0x10), "none");
    }
}

struct REFUSAL {
    const char* what;
    BYTES header;
    BYTES common_rules;
    BYTES routine_rules;
    std::uint8_t encoding;
    std::uint64_t pc;  // in the routine at 0x1000
    const char* rules;
};

// What the reader does not take gives no answer from the row it takes effect
// in; rows before it still have theirs.
const REFUSAL refusals[] = {
    {"a CFA by an expression, before it", GCC_HEADER, GCC_ENTRY_RULES, {0x44, 0x0F, 2, 0x74, 4}, PCREL_SDATA4,
     0x1003, "esp+4 ebp=u"},
    {"a CFA by an expression", GCC_HEADER, GCC_ENTRY_RULES, {0x44, 0x0F, 2, 0x74, 4}, PCREL_SDATA4, 0x1004, "none"},
    {"ebp by an expression", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x10, EBP, 2, 0x75, 0}, PCREL_SDATA4, 0x1001,
     "none"},
    {"ebp kept in ecx", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x09, EBP, ECX}, PCREL_SDATA4, 0x1001, "none"},
    {"ebp the same value", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x08, EBP}, PCREL_SDATA4, 0x1001, "none"},
    {"the return address undefined", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x07, EIP}, PCREL_SDATA4, 0x1001, "none"},
    {"an address set absolutely", GCC_HEADER, GCC_ENTRY_RULES, {0x01, 0, 0, 0, 0}, PCREL_SDATA4, 0x1000, "none"},
    {"a row restored with none remembered", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x0B}, PCREL_SDATA4, 0x1001, "none"},
    {"rows remembered four deep", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x0A, 0x0A, 0x0A, 0x0A, 0x0E, 8},
     PCREL_SDATA4, 0x1001, "esp+8 ebp=u"},
    {"rows remembered five deep", GCC_HEADER, GCC_ENTRY_RULES, {0x41, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A}, PCREL_SDATA4,
     0x1001, "none"},
    {"no CFA", GCC_HEADER, {0x80 | EIP, 1}, {}, PCREL_SDATA4, 0x1000, "none"},
    {"the return address left as it was", GCC_HEADER, {0x0C, ESP, 4}, {}, PCREL_SDATA4, 0x1000, "none"},
    {"the entry's address read indirectly", {1, 'z', 'R', 0, 1, 0x7C, EIP, 1, 0x80 | PCREL_SDATA4}, GCC_ENTRY_RULES,
     {}, 0x80 | PCREL_SDATA4, 0x1000, "none"},
    {"the entry's address counted from the data", {1, 'z', 'R', 0, 1, 0x7C, EIP, 1, 0x3B}, GCC_ENTRY_RULES, {},
     0x3B, 0x1000, "none"},
    {"an augmentation letter of another kind", {1, 'z', 'X', 'R', 0, 1, 0x7C, EIP, 2, 0, PCREL_SDATA4},
     GCC_ENTRY_RULES, {}, PCREL_SDATA4, 0x1000, "none"},
    {"an augmentation that is not 'z'", {1, 'e', 'h', 0, 0, 0, 0, 0, 1, 0x7C, EIP}, GCC_ENTRY_RULES, {}, ABSPTR,
     0x1000, "none"},
    {"version 2", {2, 'z', 'R', 0, 1, 0x7C, EIP, 1, PCREL_SDATA4}, GCC_ENTRY_RULES, {}, PCREL_SDATA4, 0x1000, "none"},
    {"augmentation data past the header", {1, 'z', 'R', 0, 1, 0x7C, EIP, 0x7F, PCREL_SDATA4}, GCC_ENTRY_RULES, {},
     PCREL_SDATA4, 0x1000, "none"},
    {"nine augmentation letters", {1, 'z', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'R', 0, 1, 0x7C, EIP, 1, PCREL_SDATA4},
     GCC_ENTRY_RULES, {}, PCREL_SDATA4, 0x1000, "none"},
};

TEST(CallFrames, GivesNoAnswerWhereItDoesNotTakeAnInstructionOrEncoding) {
    for (const REFUSAL& r : refusals) {
        SCOPED_TRACE(r.what);
        TABLE table;
        const std::size_t common = table.common(r.header, r.common_rules);
        table.routine(common, 0x1000, 0x10, r.routine_rules, r.encoding,
                      r.header.size() > 1 && r.header[1] == 'z' ? BYTES{0} : BYTES{});
        const BLOCK block(table, table.bytes.size());
        EXPECT_EQ(told(block.frames, r.pc), r.rules);
    }
}

struct DAMAGE {
    const char* what;
    void (*damage)(TABLE&, std::size_t common, std::size_t routine);
};

// One common entry and one routine's entry behind it, then damaged.
const DAMAGE damages[] = {
    {"the entry names itself as its common entry",
     [](TABLE& t, std::size_t, std::size_t r) { put(t.bytes, r + 4, 4, 4); }},
    {"the entry's common entry before the section",
     [](TABLE& t, std::size_t, std::size_t r) { put(t.bytes, r + 4, r + 8, 4); }},
    {"the entry's common entry past the section",
     [](TABLE& t, std::size_t, std::size_t r) { put(t.bytes, r + 4, 0xFFFFFF00u, 4); }},
    {"the entry's length past the section",
     [](TABLE& t, std::size_t, std::size_t r) { put(t.bytes, r, t.bytes.size() - r - 3, 4); }},
    {"the common entry's length past the section",
     [](TABLE& t, std::size_t c, std::size_t) { put(t.bytes, c, 0x1000, 4); }},
    {"the common entry's length a 64-bit one",
     [](TABLE& t, std::size_t c, std::size_t) { put(t.bytes, c, 0xFFFFFFFFu, 4); }},
    {"the common entry's length too short for its id",
     [](TABLE& t, std::size_t c, std::size_t) { put(t.bytes, c, 2, 4); }},
    {"the entry's length too short for its addresses",
     [](TABLE& t, std::size_t, std::size_t r) { put(t.bytes, r, 6, 4); }},
    {"the augmentation letters without an end",
     [](TABLE& t, std::size_t, std::size_t) {
         t = TABLE{};
         t.routine(t.common({1, 'z', 'S', 'S'}, {}), 0x1000, 0x10, {});
     }},
    {"an instruction cut by the entry's end",
     [](TABLE& t, std::size_t, std::size_t) {
         t.bytes.resize(t.bytes.size() - 4);
         t.append({0x41, 0x0C, ESP, 0x80});  // the offset's LEB128 number goes on past the entry
     }},
};

TEST(CallFrames, ADamagedTableGivesNoAnswer) {
    for (const DAMAGE& d : damages) {
        SCOPED_TRACE(d.what);
        TABLE table;
        const std::size_t common = table.common();
        const std::size_t routine = table.routine(common, 0x1000, 0x10, {0x00, 0x00, 0x00, 0x00});
        const BLOCK sound(table, table.bytes.size());
        ASSERT_EQ(told(sound.frames, 0x1001), "esp+4 ebp=u");
        d.damage(table, common, routine);
        const BLOCK block(table, table.bytes.size());
        EXPECT_EQ(told(block.frames, 0x1001), "none");
    }
}

}  // namespace
