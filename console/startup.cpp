// The runtime start-up. The process entry, console/entry.cpp, is built into each program.
#include "console/startup.hpp"

#include "console/components.hpp"
#include "console/platform.hpp"
#include "console/program_end.hpp"
#include "console/report/fault_filter.hpp"
#include "console/report/line_info.hpp"

namespace console {

namespace {

// The base component (the channels), the line information, the SSE probe,
// and the start-up state of the floating-point unit, which the reset after a
// fault goes back to.
constexpr COMPONENT COMPONENTS[] = {
    {BASE_INIT, nullptr},
    {LINEINFO_INIT, nullptr},
    {PROBE_SSE, nullptr},
    {SAVE_FPU_STATE, nullptr},
};

}  // namespace

void start_runtime() { INITUNITS(COMPONENTS, sizeof COMPONENTS / sizeof COMPONENTS[0]); }

[[gnu::noinline]] void start_program() {
    // The chain of frames ends here: main's caller frame counts as null.
    platform::mark_startup_frame();
    program::main();
    DO_EXIT();
}

}  // namespace console
