// A common entry (CIE) of the image's call frame information that no
// routine's entry names: every reader of the table passes over it. Its
// address tells own_call_frames which of the image's sections is .eh_frame,
// whose name, longer than a section header holds, lies in the file's string
// table, which the loader does not map.
//
// Its length; the id of a common entry; version 1, no augmentation, code
// alignment 1, data alignment -4, the return address in column 8; nops to
// the length. C names carry a leading underscore on 32-bit Windows.

        .section .eh_frame, "dr"
        .p2align 2
        .globl  _call_frames_mark
_call_frames_mark:
        .long   12, 0
        .byte   1, 0, 1, 0x7c, 8, 0, 0, 0
