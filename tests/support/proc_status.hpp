// What /proc says of a running child: the reads it has finished and the
// call it sleeps in (proc_status.cpp; waits_in_read is in process.hpp).
#pragma once

#include <sys/types.h>

namespace testsupport::detail {

// The number of read calls the process has finished, or -1 when not known.
long reads_finished(pid_t pid);

// /proc/<pid>/syscall names a call only while the process sleeps in it.
bool sleeps_in_poll(pid_t pid);

}  // namespace testsupport::detail
