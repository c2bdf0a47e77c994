// What the unhandled-exception filter needs of the faulting thread's register
// record, which each processor lays out its own way. Implemented once for each
// processor Windows runs on, in windows/<processor>/fault_context.cpp, beside
// the error-stop entry (error_stop_entry.S) that send_to_error_stop leads to.
#pragma once

#include <cstdint>

#include "console/platform/windows/windows_api.hpp"

namespace console::platform {

std::uintptr_t ip_of(const CONTEXT& context);
WORD stack_segment_of(const CONTEXT& context);

// Sets where the thread goes on.
void resume_at(CONTEXT& context, std::uintptr_t ip);

// The thread goes on at the error-stop entry as though the faulting
// instruction had called it: on its own stack, or from stack_top when that
// is not 0. The entry calls the routine given here.
void send_to_error_stop(CONTEXT& context, std::uintptr_t stack_top);
void set_error_stop_target(void (*target)());

}  // namespace console::platform
