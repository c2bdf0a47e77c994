// The runtime components: started in a fixed order by the runtime start-up,
// finalized in reverse order at the end.
#pragma once

namespace console {

struct COMPONENT {
    void (*initialize)();
    void (*finalize)();  // null when it has none
};

// Starts the components in the order given; the list must outlive the process.
void INITUNITS(const COMPONENT* components, int count);
// Each step runs at most once, even when a second error stop re-enters the
// end sequence.
void FINALIZEUNITS();

// The base component: the standard channels, and no code or OS error pending
// after them.
void BASE_INIT();

}  // namespace console
