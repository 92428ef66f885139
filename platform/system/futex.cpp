#include "futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace pl::sys {

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void futex_wait(uint32_t* word, uint32_t expected, long timeout_ms) {
  timespec ts{};
  timespec* tsp = nullptr;
  if (timeout_ms >= 0) {
    ts.tv_sec = timeout_ms / 1000;
    ts.tv_nsec = (timeout_ms % 1000) * 1000000L;
    tsp = &ts;
  }
  // A relative FUTEX_WAIT timeout runs on CLOCK_MONOTONIC.
  syscall(SYS_futex, word, FUTEX_WAIT, expected, tsp, nullptr, 0);
}

void futex_wake(uint32_t* word, int count) {
  syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

uint64_t deadline_after(long timeout_ms) {
  if (timeout_ms < 0) return 0;
  return monotonic_ns() + uint64_t(timeout_ms) * 1000000u;
}

long ms_left(uint64_t deadline) {
  if (deadline == 0) return -1;
  uint64_t now = monotonic_ns();
  return now >= deadline ? 0 : long((deadline - now + 999999u) / 1000000u);
}

}  // namespace pl::sys
