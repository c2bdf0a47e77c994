// The call frame information of the program's own image, as the loader
// put it in memory.
#pragma once

#include "console/platform/dwarf/call_frames.hpp"

namespace console::platform {

// The image's .eh_frame; false when no section of the image holds it.
bool own_call_frames(dwarf::CALLFRAMES& frames);

}  // namespace console::platform
