// Where a faulting thread goes on when the fault filter sends it to the
// error stop, with the faulting routine's registers but for three the filter
// sets: eax holds the address the processor reported, ecx the top of the
// stack to go on on (0: the thread's own), eip this entry.
//
// The entry pushes that address where a call from the faulting instruction
// would have left its return address, then the faulting routine's ebp, and
// keeps ebp pointing there: a frame record like every other, whose caller is
// the faulting routine's own. Then it moves to the stack of the runtime's
// own, if it has one, and calls the runtime's entry, which does not return,
// on a stack aligned as a call wants it.
//
// The direction flag is cleared first: the faulting routine may have set it,
// and every routine the stop calls counts on it being clear.
//
// C names carry a leading underscore on 32-bit Windows.

        .text
        .globl  _error_stop_entry
        .def    _error_stop_entry; .scl 2; .type 32; .endef
_error_stop_entry:
        cld
        pushl   %eax
        pushl   %ebp
        movl    %esp, %ebp
        testl   %ecx, %ecx
        jz      1f
        movl    %ecx, %esp
1:      andl    $-16, %esp
        calll   *_error_stop_target
        ud2

        .bss
        .globl  _error_stop_target
        .p2align 2
_error_stop_target:
        .zero   4
