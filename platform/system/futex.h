// Futex waits and wakes on 32-bit words, for words that may live in memory
// shared between processes (so never the PRIVATE variants), and the
// monotonic clock every time limit of this area is measured on.
#ifndef PL_SYSTEM_FUTEX_H
#define PL_SYSTEM_FUTEX_H

#include <cstdint>

namespace pl::sys {

// Nanoseconds on CLOCK_MONOTONIC.
uint64_t monotonic_ns();

// Sleeps while *word == expected, at most timeout_ms (< 0: no limit).
// Returns on a wake, a changed value, a signal or the time limit; callers
// re-check their condition in a loop.
void futex_wait(uint32_t* word, uint32_t expected, long timeout_ms);
void futex_wake(uint32_t* word, int count);

// Deadline (a monotonic_ns value) for a wait of `timeout_ms` from now: 0
// for no limit (negative timeouts).
uint64_t deadline_after(long timeout_ms);
// Milliseconds left until the deadline, rounded up so that a wait never
// ends before it: 0 once it has passed, -1 for no limit.
long ms_left(uint64_t deadline);

}  // namespace pl::sys

#endif
