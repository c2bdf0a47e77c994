// A terminal's input queue. A process in the background leaves it alone: the
// flush would stop it with SIGTTOU, and the input is the foreground's.
#include <termios.h>
#include <unistd.h>

#include "console/platform.hpp"

namespace console::platform {

void discard_typed_input(OSHANDLE handle) {
    const int fd = static_cast<int>(handle);
    if (!isatty(fd)) return;
    // -1 on a terminal that is not this process's controlling one: it has
    // no foreground or background for this process.
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground >= 0 && foreground != getpgrp()) return;
    tcflush(fd, TCIFLUSH);
}

}  // namespace console::platform
