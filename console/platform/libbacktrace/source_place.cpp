// The line lookup over the toolchain's debug-information reader. Its state is
// made at the first lookup, from the program's own file, and kept to the
// exit: the reader cannot give back what it has read. Routine names come from
// the debug information alone, never from the symbol table.
#include <cstdint>

#include BACKTRACE_HEADER

#include "console/platform.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/libbacktrace/lookup_state.hpp"

namespace console::platform {

namespace {

backtrace_state* state = nullptr;
bool running = false;
bool failed = false;

void on_error(void*, const char*, int) { failed = true; }

int on_location(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    // A routine without a source file is the reader falling back on the
    // symbol table: the program has no debug information it can read.
    if (function != nullptr && file == nullptr) {
        failed = true;
        return 1;
    }
    auto* place = static_cast<SOURCEPLACE*>(data);
    place->routine = function;
    place->file = file;
    place->line = line;
    return 1;  // innermost first: the routine the line belongs to
}

}  // namespace

bool lookup_running() { return running; }

bool lookup_source_place(std::uintptr_t pc, SOURCEPLACE& place) {
    place = SOURCEPLACE{nullptr, nullptr, 0};
    if (failed) return false;
    running = true;
    if (state == nullptr) state = backtrace_create_state(own_path(), 0, on_error, nullptr);
    if (state == nullptr) failed = true;
    if (!failed) backtrace_pcinfo(state, reader_address(pc), on_location, on_error, &place);
    running = false;
    if (failed) place = SOURCEPLACE{nullptr, nullptr, 0};
    return !failed;
}

}  // namespace console::platform
