// Fast-safe RAM semaphores: a recursive lock on a futex word inside the
// user's DOSFSRSEM, usable across processes when the structure lives in
// shared memory.
//
// The lock word holds the owner's thread id (thread ids are unique across
// the whole system while the thread runs), with kWaiters set once another
// thread sleeps on it. A free lock is taken with one compare-and-swap; a
// sleeping requester wakes at least every kRamSemPollMs and looks whether
// the owning thread still runs (its id and its start time, so a recycled
// id is not mistaken for the owner); when it does not, the requester takes
// the lock over and reports ERROR_SEM_OWNER_DIED.

#include <unistd.h>

#include <atomic>

#include "futex.h"
#include "pl_sys.h"
#include "proc.h"

namespace pl::sys {
namespace {

constexpr long kRamSemPollMs = 50;
constexpr uint32_t kWaiters = 0x80000000u;
constexpr uint32_t kTidMask = 0x7FFFFFFFu;

std::atomic_ref<uint32_t> word(PDOSFSRSEM s) { return std::atomic_ref<uint32_t>(s->sem); }

// The new owner records who it is; only the owner writes these.
void own(PDOSFSRSEM s) {
  uint64_t start = current_thread_start();
  s->cUsage = 1;
  std::atomic_ref<ULONG>(s->startLo).store(ULONG(start), std::memory_order_relaxed);
  std::atomic_ref<ULONG>(s->startHi).store(ULONG(start >> 32), std::memory_order_relaxed);
  std::atomic_ref<ULONG>(s->pid).store(ULONG(self_pid()), std::memory_order_release);
}

uint64_t recorded_start(PDOSFSRSEM s) {
  return (uint64_t(std::atomic_ref<ULONG>(s->startHi).load(std::memory_order_relaxed)) << 32) |
         std::atomic_ref<ULONG>(s->startLo).load(std::memory_order_relaxed);
}

// True only when the thread in lock word v has certainly ended: no thread
// of that id runs, or the one that runs started after the owner recorded
// its start (a recycled id). The recorded start is trusted only when it was
// read twice alike with the lock word unchanged.
bool owner_gone(PDOSFSRSEM s, uint32_t v) {
  pid_t tid = pid_t(v & kTidMask);
  uint64_t now;
  switch (probe(tid, tid, &now)) {
    case Probe::gone:
      return true;
    case Probe::unknown:
      return false;
    case Probe::running:
      break;
  }
  ULONG pid = std::atomic_ref<ULONG>(s->pid).load(std::memory_order_acquire);
  if (pid == 0) return false;  // the owner has not recorded itself yet
  uint64_t start = recorded_start(s);
  if (start == 0 || start == now) return false;
  return std::atomic_ref<ULONG>(s->pid).load(std::memory_order_acquire) == pid &&
         recorded_start(s) == start && word(s).load(std::memory_order_acquire) == v;
}

}  // namespace
}  // namespace pl::sys

using namespace pl::sys;

PL_EXTERN_C_BEGIN

PLAPI USHORT DosFSRamSemRequest(PDOSFSRSEM s, LONG ms) {
  if (!s || s->cb != sizeof(DOSFSRSEM)) return ERROR_INVALID_PARAMETER;
  uint32_t me = uint32_t(current_tid());
  uint32_t v = word(s).load(std::memory_order_relaxed);
  if ((v & kTidMask) == me) {
    if (s->cUsage == 0xFFFF) return ERROR_TOO_MANY_SEM_REQUESTS;
    ++s->cUsage;
    return NO_ERROR;
  }
  uint32_t expected = 0;
  if (word(s).compare_exchange_strong(expected, me, std::memory_order_acquire)) {
    own(s);
    return NO_ERROR;
  }
  uint64_t deadline = deadline_after(ms);
  for (;;) {
    v = word(s).load(std::memory_order_relaxed);
    if (v == 0) {
      // Taken from the wait path: keep kWaiters, others may still sleep.
      if (word(s).compare_exchange_strong(v, me | kWaiters, std::memory_order_acquire)) {
        own(s);
        return NO_ERROR;
      }
      continue;
    }
    if (!(v & kWaiters) && !word(s).compare_exchange_strong(v, v | kWaiters, std::memory_order_relaxed))
      continue;
    v |= kWaiters;
    long left = ms_left(deadline);
    if (left != 0) futex_wait(&s->sem, v, left < 0 || left > kRamSemPollMs ? kRamSemPollMs : left);
    if (word(s).load(std::memory_order_relaxed) != v) continue;  // released or changed hands
    if (owner_gone(s, v)) {
      if (word(s).compare_exchange_strong(v, me | kWaiters, std::memory_order_acquire)) {
        own(s);
        return ERROR_SEM_OWNER_DIED;
      }
      continue;
    }
    if (ms_left(deadline) == 0) return ERROR_SEM_TIMEOUT;
  }
}

PLAPI USHORT DosFSRamSemClear(PDOSFSRSEM s) {
  if (!s || s->cb != sizeof(DOSFSRSEM)) return ERROR_INVALID_PARAMETER;
  uint32_t me = uint32_t(current_tid());
  uint32_t v = word(s).load(std::memory_order_relaxed);
  if ((v & kTidMask) != me || s->cUsage == 0) return ERROR_EXCL_SEM_ALREADY_OWNED;
  if (--s->cUsage > 0) return NO_ERROR;
  // The start fields stay: they are only read together with a pid.
  std::atomic_ref<ULONG>(s->pid).store(0, std::memory_order_relaxed);
  v = word(s).exchange(0, std::memory_order_release);
  if (v & kWaiters) futex_wake(&s->sem, 1);
  return NO_ERROR;
}

PL_EXTERN_C_END
