// The numbers of the debug information format that the lookup reads, under
// the format's own names: tags, attributes, forms, unit types, range list
// and line program operations; and those of the call frame information
// (call_frames.cpp).
#pragma once

#include <cstdint>

namespace console::platform::dwarf {

// Unit types (version 5 headers).
inline constexpr std::uint8_t DW_UT_compile = 0x01;
inline constexpr std::uint8_t DW_UT_partial = 0x03;
inline constexpr std::uint8_t DW_UT_skeleton = 0x04;

// Tags.
inline constexpr std::uint64_t DW_TAG_entry_point = 0x03;
// Splits the two passes of holding_routine: among the unit's own entries this tag is walked but is
// no candidate, while below a routine it is the only candidate.
inline constexpr std::uint64_t DW_TAG_inlined_subroutine = 0x1d;
inline constexpr std::uint64_t DW_TAG_subprogram = 0x2e;

// Attributes.
inline constexpr std::uint64_t DW_AT_sibling = 0x01;
inline constexpr std::uint64_t DW_AT_name = 0x03;
inline constexpr std::uint64_t DW_AT_stmt_list = 0x10;
inline constexpr std::uint64_t DW_AT_low_pc = 0x11;
// From version 4 on, a value of a constant form is a length counted from the low address, not an
// address: low 0x1000 with high 0x20 ends at 0x1020.
inline constexpr std::uint64_t DW_AT_high_pc = 0x12;
inline constexpr std::uint64_t DW_AT_comp_dir = 0x1b;
// name_at follows this only when the entry has no name of its own, and before DW_AT_specification.
inline constexpr std::uint64_t DW_AT_abstract_origin = 0x31;
inline constexpr std::uint64_t DW_AT_specification = 0x47;
inline constexpr std::uint64_t DW_AT_ranges = 0x55;
// This base may stand behind attributes of the same entry that already need it, so an indexed text
// cannot always be resolved in reading order.
inline constexpr std::uint64_t DW_AT_str_offsets_base = 0x72;
inline constexpr std::uint64_t DW_AT_addr_base = 0x73;
inline constexpr std::uint64_t DW_AT_rnglists_base = 0x74;

// Forms.
inline constexpr std::uint64_t DW_FORM_addr = 0x01;
// The digit is the size of the length in front of the bytes, not of the block.
inline constexpr std::uint64_t DW_FORM_block2 = 0x03;
inline constexpr std::uint64_t DW_FORM_block4 = 0x04;
inline constexpr std::uint64_t DW_FORM_data2 = 0x05;
inline constexpr std::uint64_t DW_FORM_data4 = 0x06;
inline constexpr std::uint64_t DW_FORM_data8 = 0x07;
inline constexpr std::uint64_t DW_FORM_string = 0x08;
inline constexpr std::uint64_t DW_FORM_block = 0x09;
inline constexpr std::uint64_t DW_FORM_block1 = 0x0a;
inline constexpr std::uint64_t DW_FORM_data1 = 0x0b;
inline constexpr std::uint64_t DW_FORM_flag = 0x0c;
inline constexpr std::uint64_t DW_FORM_sdata = 0x0d;
inline constexpr std::uint64_t DW_FORM_strp = 0x0e;
inline constexpr std::uint64_t DW_FORM_udata = 0x0f;
// Counts from the start of .debug_info, where ref1 to ref_udata count from the unit's header: in a
// unit at 0x400, a ref4 of 0x2d means the entry at 0x42d. Version 2 gives it the size of an
// address, later versions that of a section offset.
inline constexpr std::uint64_t DW_FORM_ref_addr = 0x10;
inline constexpr std::uint64_t DW_FORM_ref1 = 0x11;
inline constexpr std::uint64_t DW_FORM_ref2 = 0x12;
inline constexpr std::uint64_t DW_FORM_ref4 = 0x13;
inline constexpr std::uint64_t DW_FORM_ref8 = 0x14;
inline constexpr std::uint64_t DW_FORM_ref_udata = 0x15;
// The real form stands in the entry itself, as a ULEB128 in front of the value.
inline constexpr std::uint64_t DW_FORM_indirect = 0x16;
inline constexpr std::uint64_t DW_FORM_sec_offset = 0x17;
inline constexpr std::uint64_t DW_FORM_exprloc = 0x18;
// Takes no bytes in the entry: its presence is the value.
inline constexpr std::uint64_t DW_FORM_flag_present = 0x19;
inline constexpr std::uint64_t DW_FORM_strx = 0x1a;
inline constexpr std::uint64_t DW_FORM_addrx = 0x1b;
inline constexpr std::uint64_t DW_FORM_ref_sup4 = 0x1c;
inline constexpr std::uint64_t DW_FORM_strp_sup = 0x1d;
// Twice as wide as the most SECTIONREADER::fixed reads at once.
inline constexpr std::uint64_t DW_FORM_data16 = 0x1e;
inline constexpr std::uint64_t DW_FORM_line_strp = 0x1f;
inline constexpr std::uint64_t DW_FORM_ref_sig8 = 0x20;
// The value stands in the abbreviation behind the form, so a reader of abbreviations must step
// over it there, and the entry holds no bytes for it.
inline constexpr std::uint64_t DW_FORM_implicit_const = 0x21;
inline constexpr std::uint64_t DW_FORM_loclistx = 0x22;
inline constexpr std::uint64_t DW_FORM_rnglistx = 0x23;
inline constexpr std::uint64_t DW_FORM_ref_sup8 = 0x24;
inline constexpr std::uint64_t DW_FORM_strx1 = 0x25;
inline constexpr std::uint64_t DW_FORM_strx2 = 0x26;
// Three bytes, a width no integer type has; fixed(3) reads 01 02 00 as 0x201.
inline constexpr std::uint64_t DW_FORM_strx3 = 0x27;
inline constexpr std::uint64_t DW_FORM_strx4 = 0x28;
inline constexpr std::uint64_t DW_FORM_addrx1 = 0x29;
inline constexpr std::uint64_t DW_FORM_addrx2 = 0x2a;
inline constexpr std::uint64_t DW_FORM_addrx3 = 0x2b;
inline constexpr std::uint64_t DW_FORM_addrx4 = 0x2c;
inline constexpr std::uint64_t DW_FORM_GNU_addr_index = 0x1f01;
inline constexpr std::uint64_t DW_FORM_GNU_str_index = 0x1f02;
// This and the next lead into a supplementary file, so their offsets mean nothing in this file's
// sections.
inline constexpr std::uint64_t DW_FORM_GNU_ref_alt = 0x1f20;
inline constexpr std::uint64_t DW_FORM_GNU_strp_alt = 0x1f21;

// Range list entries (.debug_rnglists).
inline constexpr std::uint8_t DW_RLE_end_of_list = 0x00;
// Gives no stretch, only the base for the offset pairs behind it.
inline constexpr std::uint8_t DW_RLE_base_addressx = 0x01;
inline constexpr std::uint8_t DW_RLE_startx_endx = 0x02;
inline constexpr std::uint8_t DW_RLE_startx_length = 0x03;
// Both offsets are added to the current base: with base 0x1000, the pair 0x10, 0x30 is [0x1010,
// 0x1030).
inline constexpr std::uint8_t DW_RLE_offset_pair = 0x04;
inline constexpr std::uint8_t DW_RLE_base_address = 0x05;
inline constexpr std::uint8_t DW_RLE_start_end = 0x06;
inline constexpr std::uint8_t DW_RLE_start_length = 0x07;

// Line table: the content of a version 5 directory or file entry.
inline constexpr std::uint64_t DW_LNCT_path = 0x1;
inline constexpr std::uint64_t DW_LNCT_directory_index = 0x2;

// Line program: standard and extended operations.
inline constexpr std::uint8_t DW_LNS_copy = 0x01;
inline constexpr std::uint8_t DW_LNS_advance_pc = 0x02;
inline constexpr std::uint8_t DW_LNS_advance_line = 0x03;
inline constexpr std::uint8_t DW_LNS_set_file = 0x04;
// Advances as special opcode 255 would, but adds no row: with opcode base 13 and line range 14, by
// (255 - 13) / 14 = 17 instruction units.
inline constexpr std::uint8_t DW_LNS_const_add_pc = 0x08;
// Its operand is a plain two-byte number, neither LEB128 nor scaled by the instruction length.
inline constexpr std::uint8_t DW_LNS_fixed_advance_pc = 0x09;
// Extended operations follow a zero byte and a length, which is what keeps this 0x01 apart from
// DW_LNS_copy. The row it adds holds the first address behind the sequence.
inline constexpr std::uint8_t DW_LNE_end_sequence = 0x01;
inline constexpr std::uint8_t DW_LNE_set_address = 0x02;

// Call frame instructions (.eh_frame): those in the high two bits with their
// operand in the low six, then the rest by their whole byte.
inline constexpr std::uint8_t DW_CFA_advance_loc = 0x40;
// 0x86 is this with register 6; the offset follows as a ULEB128, to be multiplied by the data
// alignment factor.
inline constexpr std::uint8_t DW_CFA_offset = 0x80;
inline constexpr std::uint8_t DW_CFA_restore = 0xc0;
inline constexpr std::uint8_t DW_CFA_nop = 0x00;
inline constexpr std::uint8_t DW_CFA_advance_loc1 = 0x02;
inline constexpr std::uint8_t DW_CFA_advance_loc2 = 0x03;
inline constexpr std::uint8_t DW_CFA_advance_loc4 = 0x04;
inline constexpr std::uint8_t DW_CFA_offset_extended = 0x05;
inline constexpr std::uint8_t DW_CFA_restore_extended = 0x06;
// Pushes the register rules on a stack that DW_CFA_restore_state pops, so pairs may nest.
inline constexpr std::uint8_t DW_CFA_remember_state = 0x0a;
inline constexpr std::uint8_t DW_CFA_restore_state = 0x0b;
inline constexpr std::uint8_t DW_CFA_def_cfa = 0x0c;
inline constexpr std::uint8_t DW_CFA_def_cfa_register = 0x0d;
inline constexpr std::uint8_t DW_CFA_def_cfa_offset = 0x0e;
// Changes no register rule, but its ULEB128 operand must be read to reach the next instruction.
inline constexpr std::uint8_t DW_CFA_GNU_args_size = 0x2e;

// Pointer encodings of .eh_frame: the value's format in the low four bits,
// what it counts from in the next three.
inline constexpr std::uint8_t DW_EH_PE_absptr = 0x00;
inline constexpr std::uint8_t DW_EH_PE_uleb128 = 0x01;
inline constexpr std::uint8_t DW_EH_PE_udata2 = 0x02;
inline constexpr std::uint8_t DW_EH_PE_udata4 = 0x03;
inline constexpr std::uint8_t DW_EH_PE_udata8 = 0x04;
// The signed formats are the unsigned ones with bit 0x08 set.
inline constexpr std::uint8_t DW_EH_PE_sleb128 = 0x09;
inline constexpr std::uint8_t DW_EH_PE_sdata2 = 0x0a;
inline constexpr std::uint8_t DW_EH_PE_sdata4 = 0x0b;
inline constexpr std::uint8_t DW_EH_PE_sdata8 = 0x0c;
// Counts from the address of the encoded field itself: 0x1b is this with sdata4.
inline constexpr std::uint8_t DW_EH_PE_pcrel = 0x10;
// A flag above both fields: the result is the address where the pointer is stored.
inline constexpr std::uint8_t DW_EH_PE_indirect = 0x80;

}  // namespace console::platform::dwarf
