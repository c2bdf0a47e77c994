// The process entry of a program on the runtime. It is built into each
// program, not into the runtime's library, so that a program with an entry
// of its own (a test's) links the runtime without two of them.
#include "console/platform.hpp"
#include "console/report/fault_filter.hpp"
#include "console/startup.hpp"

int main() {
    console::platform::prepare_process();
    console::INSTALL_EXCEPTION_HANDLERS();
    console::start_program();
}
