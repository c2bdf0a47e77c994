// The routine Linux's line lookup names is the innermost routine's
// DW_AT_name, found through the entry it is an instance of or the
// declaration it completes where it has none of its own: over the routines
// of place_at_fixtures/names.cpp as GCC and clang describe them, each found
// by its symbol (or, inlined, by its linkage name) and judged by the entries
// llvm-dwarfdump shows; and over entries built here, where a definition
// carries a name of its own beside the one it refers to.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/linux/elf_sections.hpp"
#include "elf_code.hpp"
#include "place_at_judges.hpp"

namespace {

using place_at_judges::ENTRIES;

struct STRETCH {
    std::uint64_t start = 0, end = 0;
};

// The code of the function symbol of that name, or of a copy the compiler
// made of it ("name.isra.0"); false when the file has none.
bool symbol_code(const std::vector<std::uint8_t>& file, const std::string& name, STRETCH& code) {
    Elf64_Ehdr header;
    if (file.size() < sizeof header) return false;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > file.size()) return false;
    auto section = [&](std::uint64_t index) {
        Elf64_Shdr read;
        std::memcpy(&read, file.data() + header.e_shoff + index * sizeof read, sizeof read);
        return read;
    };
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= header.e_shnum) continue;
        const Elf64_Shdr names = section(symbols.sh_link);
        if (symbols.sh_offset + symbols.sh_size > file.size() || names.sh_offset + names.sh_size > file.size())
            return false;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, file.data() + symbols.sh_offset + at, sizeof symbol);
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_name >= names.sh_size) continue;
            const char* text = reinterpret_cast<const char*>(file.data() + names.sh_offset + symbol.st_name);
            const std::string found(text, strnlen(text, names.sh_size - symbol.st_name));
            if (found != name && found.rfind(name + ".", 0) != 0) continue;
            code = {symbol.st_value, symbol.st_value + symbol.st_size};
            return symbol.st_size != 0;
        }
    }
    return false;
}

struct PROGRAM {
    const char* file;  // in PLACE_AT_PROGRAMS, as linked: <file>-symbols
    bool built;
};

void PrintTo(const PROGRAM& program, std::ostream* out) { *out << program.file; }

const PROGRAM programs[] = {
    {"gcc-names", GCC_FIXTURES},
    {"clang-names", CLANG_FIXTURES},
};

struct ROUTINE {
    const char* shape;
    // Its symbols (GCC's and clang's, where they differ); for a routine only
    // ever inlined, its linkage name.
    const char* symbols[2];
    bool inlined;
    // As both compilers name it, to check the judge by; null where they differ.
    const char* name;
};

void PrintTo(const ROUTINE& routine, std::ostream* out) { *out << routine.shape; }

const ROUTINE routines[] = {
    {"constructor", {"_ZN5PointC2Eii", "_ZN5PointC1Eii"}, false, "Point"},
    {"destructor", {"_ZN5PointD2Ev", "_ZN5PointD1Ev"}, false, "~Point"},
    {"member_operator", {"_ZNK5PointplERKS_"}, false, "operator+"},
    {"free_operator", {"_ZeqRK5PointS1_"}, false, "operator=="},
    // GCC: "operator long int"; clang: "operator long".
    {"conversion_operator", {"_ZNK5PointcvlEv"}, false, nullptr},
    {"call_operator", {"_ZNK5ScaleclEi"}, false, "operator()"},
    {"template_instance", {"_Z5twiceIiET_S0_"}, false, "twice<int>"},
    {"lambda", {"_ZZ4mainENKUliiE_clEii", "_ZZ4mainENK3$_0clEii"}, false, "operator()"},
    // Named after the lambda's type, which each compiler spells its own way.
    {"template_given_a_lambda", {"_Z5applyIZ4mainEUliiE_EiiT_", "_Z5applyIZ4mainE3$_0EiiT_"}, false, nullptr},
    {"routine_in_a_namespace", {"_ZN3geo4areaERK5Point"}, false, "area"},
    {"main", {"main"}, false, "main"},
    {"inlined_standard_routine", {"_ZSt3minIiERKT_S2_S2_"}, true, "min<int>"},
};

class RoutineName : public testing::TestWithParam<std::tuple<PROGRAM, ROUTINE>> {};

TEST_P(RoutineName, IsTheInnermostRoutinesDwAtName) {
    const auto& [program, routine] = GetParam();
    if (!program.built) GTEST_SKIP() << program.file << " not built: no such compiler, or a cross build";
    if (std::string(LLVM_DWARFDUMP_PATH).empty()) GTEST_SKIP() << "no llvm-dwarfdump to take the routines' names from";
    const std::string path = std::string(PLACE_AT_PROGRAMS) + "/" + program.file + "-symbols";
    const std::vector<std::uint8_t> file = elf_code::file_bytes(path);
    console::platform::dwarf::DEBUGSECTIONS sections{};
    ASSERT_TRUE(console::platform::elf_debug_sections(file.data(), file.size(), sections)) << path;
    const auto lookup = std::make_unique<console::platform::dwarf::LOOKUP>();
    lookup->use(sections);
    ENTRIES entries;
    ASSERT_EQ(entries.read(LLVM_DWARFDUMP_PATH, path), "");

    // The routine's own entries, and the code they cover.
    std::vector<const ENTRIES::ENTRY*> own;
    std::vector<STRETCH> code;
    if (routine.inlined) {
        for (const ENTRIES::ENTRY* entry : entries.routines()) {
            if (!entry->inlined() || entries.linkage_name(*entry) != routine.symbols[0]) continue;
            own.push_back(entry);
            for (const ENTRIES::STRETCH& stretch : entry->stretches()) code.push_back({stretch.start, stretch.end});
        }
    } else {
        STRETCH symbol;
        bool found = false;
        for (const char* name : routine.symbols) found = found || (name != nullptr && symbol_code(file, name, symbol));
        ASSERT_TRUE(found) << path << " has no symbol " << routine.symbols[0];
        code.push_back(symbol);
        for (const ENTRIES::ENTRY* entry : entries.routines())
            for (const ENTRIES::STRETCH& stretch : entry->stretches())
                if (!entry->inlined() && stretch.start == symbol.start) own.push_back(entry);
    }
    ASSERT_FALSE(own.empty()) << "llvm-dwarfdump shows no entry of " << routine.symbols[0] << " in " << path;
    if (routine.name != nullptr) {
        for (const ENTRIES::ENTRY* entry : own) EXPECT_EQ(entries.name(*entry), routine.name) << "the judge's name";
    }

    // Wherever it is innermost its name, and inside it that of whatever is
    // inlined there.
    int innermost = 0;
    int differing = 0;
    for (const STRETCH& stretch : code) {
        for (std::uint64_t address = stretch.start; address < stretch.end; ++address) {
            const ENTRIES::ENTRY* judged = entries.innermost(address);
            const std::string expected = judged != nullptr ? entries.name(*judged) : "";
            const place_at_judges::ANSWER found = place_at_judges::ours(*lookup, address);
            for (const ENTRIES::ENTRY* entry : own) innermost += entry == judged;
            if (found.routine != expected && ++differing <= 5) {
                ADD_FAILURE() << program.file << " at 0x" << std::hex << address << std::dec << ": \""
                              << found.routine << "\", llvm-dwarfdump \"" << expected << "\"";
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(innermost, 0) << "no address where " << routine.symbols[0] << " is the innermost routine";
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoutineName, testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(routines)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).file) + "_" +
                                                std::get<1>(info.param).shape;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

// Entries built byte by byte: a unit over 0x1000 to 0x2000 whose one
// routine, over 0x1100 to 0x1200, refers to another entry for its name.
// The format's numbers, written here rather than taken from the reader.
constexpr std::uint8_t DW_TAG_compile_unit = 0x11, DW_TAG_subprogram = 0x2e;
constexpr std::uint8_t DW_AT_name = 0x03, DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12, DW_AT_abstract_origin = 0x31,
                       DW_AT_specification = 0x47;
constexpr std::uint8_t DW_FORM_addr = 0x01, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_ref4 = 0x13;
constexpr std::uint8_t DW_UT_compile = 0x01;

struct BYTES : std::vector<std::uint8_t> {
    BYTES& u8(std::uint8_t v) {
        push_back(v);
        return *this;
    }
    BYTES& u32(std::uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF).u8(v >> 24); }
    BYTES& u64(std::uint64_t v) { return u32(v & 0xFFFFFFFF).u32(v >> 32); }
    BYTES& text(const char* v) {
        insert(end(), v, v + std::strlen(v) + 1);
        return *this;
    }
};

struct REFERENCED {
    const char* what;
    std::uint8_t attribute;  // DW_AT_specification or DW_AT_abstract_origin
    const char* referenced_name;
    const char* own_name;  // null: the routine has none
    const char* expected;
};

void PrintTo(const REFERENCED& shape, std::ostream* out) { *out << shape.what; }

const REFERENCED referenced[] = {
    {"definition_named_beside_its_declaration", DW_AT_specification, "declared", "defined", "defined"},
    {"instance_named_beside_its_origin", DW_AT_abstract_origin, "abstract", "instance", "instance"},
    {"definition_without_a_name", DW_AT_specification, "declared", nullptr, "declared"},
    {"instance_without_a_name", DW_AT_abstract_origin, "abstract", nullptr, "abstract"},
};

class ReferencedName : public testing::TestWithParam<REFERENCED> {};

TEST_P(ReferencedName, GivesWayToTheRoutinesOwn) {
    const REFERENCED& shape = GetParam();
    // 1: the unit (low_pc, high_pc as a length); 2: the referenced entry
    // (name); 3: the routine (its name where it has one, the reference,
    // low_pc, high_pc as a length).
    BYTES abbrev;
    abbrev.u8(1).u8(DW_TAG_compile_unit).u8(1).u8(DW_AT_low_pc).u8(DW_FORM_addr).u8(DW_AT_high_pc).u8(DW_FORM_data8);
    abbrev.u8(0).u8(0);
    abbrev.u8(2).u8(DW_TAG_subprogram).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    abbrev.u8(3).u8(DW_TAG_subprogram).u8(0);
    if (shape.own_name != nullptr) abbrev.u8(DW_AT_name).u8(DW_FORM_string);
    abbrev.u8(shape.attribute).u8(DW_FORM_ref4).u8(DW_AT_low_pc).u8(DW_FORM_addr).u8(DW_AT_high_pc).u8(DW_FORM_data8);
    abbrev.u8(0).u8(0).u8(0);
    constexpr std::uint32_t header = 12;  // length, version, unit type, address size, abbreviations
    BYTES body;
    body.u8(1).u64(0x1000).u64(0x1000);
    const std::uint32_t target = header + static_cast<std::uint32_t>(body.size());
    body.u8(2).text(shape.referenced_name);
    body.u8(3);
    if (shape.own_name != nullptr) body.text(shape.own_name);
    body.u32(target).u64(0x1100).u64(0x100);
    body.u8(0);
    BYTES info;
    info.u32(static_cast<std::uint32_t>(body.size() + header - 4)).u8(5).u8(0).u8(DW_UT_compile).u8(8).u32(0);
    info.insert(info.end(), body.begin(), body.end());

    console::platform::dwarf::DEBUGSECTIONS sections{};
    sections.info = {info.data(), info.size()};
    sections.abbrev = {abbrev.data(), abbrev.size()};
    const auto lookup = std::make_unique<console::platform::dwarf::LOOKUP>();
    lookup->use(sections);
    const console::platform::dwarf::PLACE place = console::platform::dwarf::place_at(*lookup, 0x1180);
    ASSERT_NE(place.routine, nullptr);
    EXPECT_STREQ(place.routine, shape.expected);
    // Outside the routine, inside the unit: no routine.
    EXPECT_EQ(console::platform::dwarf::place_at(*lookup, 0x1080).routine, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReferencedName, testing::ValuesIn(referenced),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
