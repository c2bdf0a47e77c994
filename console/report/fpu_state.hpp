// The floating-point unit's start-up state, and its reset after a fault.
#pragma once

namespace console {

// The runtime component that records the control words at start-up.
void FPUSTATE_INIT();
// Back to the start-up control words, with every pending exception cleared.
void RESETFPU();

}  // namespace console
