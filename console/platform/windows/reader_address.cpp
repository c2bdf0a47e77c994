// The PE reader takes the program to lie at the base it was linked for: it
// is given the address that the code at pc has there. It reads the
// program's file alone and knows no code outside the image.
#include "console/platform.hpp"
#include "console/platform/libbacktrace/lookup_state.hpp"

namespace console::platform {

std::uintptr_t reader_address(std::uintptr_t pc) {
    const IMAGE image = own_image();
    if (pc < image.start || pc >= image.end) return 0;
    return pc - image.displacement;
}

}  // namespace console::platform
