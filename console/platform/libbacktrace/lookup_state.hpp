// What the debug-information reader's driver shares with the system's side.
#pragma once

namespace console::platform {

// True while a lookup reads the debug information.
bool lookup_running();

}  // namespace console::platform
