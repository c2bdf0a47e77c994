// The call frame information a program carries for unwinding (.eh_frame),
// read in place: for an address of code, where its routine's caller's frame
// begins (the CFA) and where the routine keeps the return address and its
// caller's frame pointer. Nothing is allocated; every read is bounds-checked,
// and a damaged table gives no answer, never a read outside it.
#pragma once

#include <cstdint>

#include "console/platform/dwarf/section_reader.hpp"

namespace console::platform::dwarf {

struct CALLFRAMES {
    SECTION section;
    // The address of the section's first byte, in the addresses its entries
    // and the pc asked about count in: pc-relative values count from there.
    std::uint64_t address = 0;
    int address_size = 4;  // 4 or 8: an absolute address's bytes
};

// A register of the caller: left as it was, or saved at CFA + offset.
struct SAVEDREGISTER {
    bool saved = false;
    std::int64_t offset = 0;
};

struct FRAMERULES {
    // The CFA is this register's value (its DWARF number) plus the offset.
    std::uint64_t cfa_register = 0;
    std::int64_t cfa_offset = 0;
    SAVEDREGISTER return_address;  // always saved where there is an answer
    SAVEDREGISTER frame_pointer;
};

// The rules at pc, frame_pointer being the frame pointer register's DWARF
// number. False when no entry covers pc, the table is damaged on the way
// there, or the entry holds an instruction or encoding this reader does not
// take (a CFA or register given by an expression, a register kept in
// another register, the return address left undefined).
bool frame_rules(const CALLFRAMES& frames, std::uint64_t pc, std::uint64_t frame_pointer, FRAMERULES& rules);

}  // namespace console::platform::dwarf
