// A terminal's input queue. A process outside the terminal's foreground
// leaves it alone: the flush would stop a background job with SIGTTOU, and the
// input is the foreground's.
#include <termios.h>
#include <unistd.h>

#include "console/platform.hpp"

namespace console::platform {

void discard_typed_input(OSHANDLE handle) {
    const int fd = static_cast<int>(handle);
    if (!isatty(fd)) return;
    // Only the terminal's foreground may drop its input. A terminal that is
    // not this process's controlling one (tcgetpgrp fails) belongs to
    // another session, whose typing is not this process's to discard.
    if (tcgetpgrp(fd) != getpgrp()) return;
    tcflush(fd, TCIFLUSH);
}

}  // namespace console::platform
