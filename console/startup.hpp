// The runtime start-up, and the routine the process entry calls.
#pragma once

#include "console/own_frame.hpp"

namespace program {
// The program's own routine, called once by the runtime's start-up routine:
// the call stays one, so that the frame walk ends with the start-up
// routine's line.
[[OWN_FRAME]] void main();
}  // namespace program

namespace console {

// The runtime start-up: the program's main runs it as its first step.
void start_runtime();

// The start-up routine: calls the program's main as the frame chain's root.
[[noreturn, OWN_FRAME]] void start_program();

}  // namespace console
