// Identity of processes and threads that survives the reuse of their ids:
// an id together with its start time (clock ticks since boot, field 22 of
// /proc/<id>/stat) names one process or thread for ever.
#ifndef PL_SYSTEM_PROC_H
#define PL_SYSTEM_PROC_H

#include <sys/types.h>

#include <cstdint>

namespace pl::sys {

enum class Probe { gone, running, unknown };

// Looks at process `pid` (or at its thread `tid` when tid != 0) and gives
// its start time. A zombie (killed, not yet reaped by its parent) is gone;
// `unknown` when /proc could not be read for another reason, so that a
// failing look never has a live process treated as dead.
Probe probe(pid_t pid, pid_t tid, uint64_t* start);

// Start time of a running process (thread), 0 when it is gone or unknown.
uint64_t start_time(pid_t pid, pid_t tid = 0);

// False only when the process with this id and start time has certainly
// ended.
bool alive(pid_t pid, uint64_t start);

// This process's id without a system call per use (kept right in a forked
// child). The layer checks it often, to notice that it runs in a child.
pid_t self_pid();

pid_t current_tid();
// Start time of the calling thread, read once per thread.
uint64_t current_thread_start();

}  // namespace pl::sys

#endif
