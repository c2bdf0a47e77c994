#include "console/components.hpp"

#include "console/inoutres.hpp"
#include "console/std_channels.hpp"

namespace console {

namespace {

const COMPONENT* started = nullptr;
int initialized_count = 0;

}  // namespace

void BASE_INIT() {
    SYSINITSTDIO();
    INOUTRES = 0;
    ERRNO = 0;
}

void INITUNITS(const COMPONENT* components, int count) {
    started = components;
    for (int i = 0; i < count; ++i) {
        components[i].initialize();
        ++initialized_count;
    }
}

void FINALIZEUNITS() {
    while (initialized_count > 0) {
        --initialized_count;  // lowered first: a stop inside the step does not run it again
        if (started[initialized_count].finalize != nullptr) started[initialized_count].finalize();
    }
}

}  // namespace console
