// The runtime components: started in a fixed order by the runtime start-up,
// finalized in reverse order at the end.
#pragma once

namespace console {

void INITUNITS();
// Each step runs at most once, even when a second error stop re-enters the
// end sequence.
void FINALIZEUNITS();

}  // namespace console
