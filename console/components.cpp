#include "console/components.hpp"

#include "console/inoutres.hpp"

#include "console/report/fpu_state.hpp"
#include "console/report/line_info.hpp"
#include "console/std_channels.hpp"

namespace console {

namespace {

// The base component: the channels, and no code or OS error pending after them.
void BASE_INIT() {
    SYSINITSTDIO();
    INOUTRES = 0;
    ERRNO = 0;
}

struct COMPONENT {
    void (*initialize)();
    void (*finalize)();  // null when it has none
};

// The base component (the channels), the line information, the start-up
// state of the floating-point unit.
constexpr COMPONENT COMPONENTS[] = {
    {BASE_INIT, nullptr},
    {LINEINFO_INIT, nullptr},
    {FPUSTATE_INIT, nullptr},
};

int initialized_count = 0;

}  // namespace

void INITUNITS() {
    for (const COMPONENT& component : COMPONENTS) {
        component.initialize();
        ++initialized_count;
    }
}

void FINALIZEUNITS() {
    while (initialized_count > 0) {
        --initialized_count;  // lowered first: a stop inside the step does not run it again
        if (COMPONENTS[initialized_count].finalize != nullptr)
            COMPONENTS[initialized_count].finalize();
    }
}

}  // namespace console
