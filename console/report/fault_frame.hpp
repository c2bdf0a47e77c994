// The frame of a faulting routine, as its caller sees it.
#pragma once

#include <cstdint>

#include "console/report/frames.hpp"

namespace console {

// Finds, from the unwind tables, the return address into the caller of the
// routine that faulted at ip and the caller's frame pointer. The frame
// pointer register alone cannot tell: a routine may have no frame of its own
// at the faulting instruction (a leaf, or an epilogue already run). Called by
// the fault filter on the faulting thread; false when the tables do not know.
bool find_fault_frame(std::uintptr_t ip, FRAME& frame);

}  // namespace console
