// The runtime's kind of a fault from the exception code that Windows gives it.
#pragma once

#include <cstdint>

#include "console/platform.hpp"

namespace console::platform {

// The codes of the faults the runtime tells apart; any other code whose two
// top bits are set (the system counts it as an error) is OTHER_ERROR, and
// any code else OTHER.
FAULTKIND fault_kind(std::uint32_t exception_code);

}  // namespace console::platform
