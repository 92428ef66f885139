#include "proc.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pl::sys {

Probe probe(pid_t pid, pid_t tid, uint64_t* start) {
  *start = 0;
  if (pid <= 0) return Probe::gone;
  char path[64];
  if (tid > 0)
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", int(pid), int(tid));
  else
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH ? Probe::gone : Probe::unknown;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  int read_errno = errno;
  close(fd);
  if (n < 0) return read_errno == ESRCH ? Probe::gone : Probe::unknown;
  if (n == 0) return Probe::gone;
  buf[n] = 0;
  // The command name (field 2) may hold blanks and parentheses: the fields
  // that follow start after its last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p || p[1] != ' ') return Probe::unknown;
  p += 2;  // field 3, the state
  if (*p == 'Z' || *p == 'X' || *p == 'x') return Probe::gone;
  for (int field = 3; field < 22; ++field) {
    p = std::strchr(p, ' ');
    if (!p) return Probe::unknown;
    ++p;
  }
  *start = std::strtoull(p, nullptr, 10);
  return Probe::running;
}

uint64_t start_time(pid_t pid, pid_t tid) {
  uint64_t start;
  return probe(pid, tid, &start) == Probe::running ? start : 0;
}

bool alive(pid_t pid, uint64_t start) {
  uint64_t now;
  switch (probe(pid, 0, &now)) {
    case Probe::gone:
      return false;
    case Probe::unknown:
      return true;
    case Probe::running:
      return now == start;
  }
  return true;
}

namespace {
std::atomic<pid_t> g_pid{0};
void refresh_pid() { g_pid.store(getpid(), std::memory_order_relaxed); }
}  // namespace

pid_t self_pid() {
  pid_t p = g_pid.load(std::memory_order_relaxed);
  if (p == 0) {
    static const bool registered = [] { return pthread_atfork(nullptr, nullptr, refresh_pid) == 0; }();
    (void)registered;
    refresh_pid();
    p = g_pid.load(std::memory_order_relaxed);
  }
  return p;
}

pid_t current_tid() {
  static thread_local pid_t tid = 0;
  // A forked child's only thread has a new id: compare with the process.
  static thread_local pid_t for_pid = 0;
  pid_t pid = self_pid();
  if (tid == 0 || for_pid != pid) {
    tid = pid_t(syscall(SYS_gettid));
    for_pid = pid;
  }
  return tid;
}

uint64_t current_thread_start() {
  static thread_local uint64_t start = 0;
  static thread_local pid_t for_tid = 0;
  pid_t tid = current_tid();
  if (start == 0 || for_tid != tid) {
    start = start_time(self_pid(), tid);
    for_tid = tid;
  }
  return start;
}

}  // namespace pl::sys
