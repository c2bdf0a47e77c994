#include "console/startup.hpp"

#include "console/components.hpp"
#include "console/os_linux.hpp"
#include "console/program_end.hpp"
#include "console/report/fault_filter.hpp"
#include "console/report/frames.hpp"

namespace console {

void start_runtime() { INITUNITS(); }

[[gnu::noinline]] void start_program() {
    // The chain of frames ends here: main's caller frame counts as null.
    STARTUPFRAME = __builtin_frame_address(0);
    program::main();
    DO_EXIT();
}

}  // namespace console

// The process entry.
int main() {
    console::os_ignore_broken_pipe();
    console::INSTALL_EXCEPTION_HANDLERS();
    console::start_program();
}
