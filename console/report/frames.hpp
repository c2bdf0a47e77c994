// The chain of frames and the frame walk of the error report.
#pragma once

#include <cstdint>

#include "console/platform.hpp"
#include "console/textrec.hpp"

namespace console {

using platform::FRAME;

inline constexpr std::uint16_t MAX_FRAME_DUMP = 8;       // on a character device
inline constexpr std::int32_t HARD_FRAME_LIMIT = 256;    // on any channel

// The return address into the caller, and the caller's frame; both null for a
// null frame, and the caller frame is null for the start-up routine's call.
void* GET_CALLER_ADDR(void* frame);
void* GET_CALLER_FRAME(void* frame);

// Writes one line for each calling frame, from frame upwards, under a guard:
// an error stop or a fault during the walk only ends the walk. A stand-in is
// a copy of the first record kept apart from the stack (a fault's, which the
// filter took): the rule of rising addresses starts at its caller.
void DUMP_STACK(TEXTREC& t, void* frame, bool stand_in = false);

// Called by every error stop: while a frame walk runs, control goes back to
// its guard and this does not return.
void leave_guarded_frame_walk();

}  // namespace console
