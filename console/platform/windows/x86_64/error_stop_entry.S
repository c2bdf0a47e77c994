// Where a faulting thread goes on when the fault filter sends it to the
// error stop, with the faulting routine's registers but for three the filter
// sets: rax holds the faulting instruction's address, r11 the top of the
// stack to go on on (0: the thread's own), rip this entry.
//
// The entry first pushes the faulting instruction's address where a call
// from that instruction would have left its return address, then the
// faulting routine's rbp, and keeps rbp pointing there. So the unwind tables
// lead from here to the faulting routine as though it had called this
// routine at the faulting instruction, and from there on to its callers; on
// the thread's own stack, and from a stack of the runtime's own too. That
// stack is taken after those two pushes, which the faulting thread's stack
// still has room for: the system has just laid the exception's records there.
//
// The direction flag is cleared first: the faulting routine may have set it,
// and every routine the stop calls counts on it being clear. The runtime's
// entry, which does not return, is called on a stack aligned for a call, with the 32 bytes a routine may keep its register arguments in.

        .text
        .globl  error_stop_entry
        .def    error_stop_entry; .scl 2; .type 32; .endef
error_stop_entry:
        cld
        pushq   %rax

        .def    error_stop_frame; .scl 3; .type 32; .endef
        .seh_proc error_stop_frame
error_stop_frame:
        pushq   %rbp
        .seh_pushreg %rbp
        movq    %rsp, %rbp
        .seh_setframe %rbp, 0
        .seh_endprologue
        testq   %r11, %r11
        jz      1f
        movq    %r11, %rsp
1:      andq    $-16, %rsp
        subq    $32, %rsp
        callq   *error_stop_target(%rip)
        ud2
        .seh_endproc

        .bss
        .globl  error_stop_target
        .p2align 3
error_stop_target:
        .zero   8
