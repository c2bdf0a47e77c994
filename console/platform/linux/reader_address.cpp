// The ELF reader learns from the loader where the program lies: it takes
// addresses as they are in memory.
#include "console/platform/libbacktrace/lookup_state.hpp"

namespace console::platform {

std::uintptr_t reader_address(std::uintptr_t pc) { return pc; }

}  // namespace console::platform
