// What the fault program says when the processor refuses a floating-point
// trap (AArch64 may leave them out): it ends at once with this status, which
// the tests tell apart from a trap that was taken and then lost.
#pragma once

inline constexpr int NO_FLOAT_TRAP_STATUS = 77;
