// Signals turned into posted messages. A signal handler may not post (the
// queues have a lock that the interrupted code may hold): it only marks the
// signal and wakes the window's queue through a descriptor of its own on the
// queue's wake-up counter; the message loop, which looks at the marks each
// time it wakes, posts the message on its own thread.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <unistd.h>

#include <atomic>

#include "state.h"

namespace pl::win {

namespace {

// The handler may run on any thread of the process: what it reads and
// writes is atomic (lock-free atomics are safe in a handler).
struct SignalPost {
  std::atomic<int> pending;
  std::atomic<int> signo;  // 0: a free slot
  int wake_fd;             // a duplicate of the queue's wake-up descriptor
  HWND hwnd;
  USHORT msg;
};
constexpr int kMaxSignalPosts = 8;
SignalPost g_posts[kMaxSignalPosts];

extern "C" void on_signal(int signo) {
  const int saved = errno;
  for (SignalPost& p : g_posts) {
    if (p.signo != signo) continue;
    p.pending = 1;
    const uint64_t one = 1;
    ssize_t n = write(p.wake_fd, &one, sizeof one);
    (void)n;  // a full counter is still readable
  }
  errno = saved;
}

SignalPost* slot_of(int signo) {
  for (SignalPost& p : g_posts)
    if (p.signo == signo) return &p;
  return nullptr;
}

void set_action(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(signo, &sa, nullptr);
}

}  // namespace

void pump_signals() {
  for (SignalPost& p : g_posts) {
    const int signo = p.signo;
    if (!signo || !p.pending.exchange(0)) continue;
    WinPostMsg(p.hwnd, p.msg, MPFROMLONG(signo), 0);
  }
}

}  // namespace pl::win

using namespace pl::win;

BOOL PlPostOnSignal(HWND hwnd, LONG lSignal, USHORT msg) {
  const int signo = int(lSignal);
  if (signo <= 0 || signo >= NSIG || signo == SIGKILL || signo == SIGSTOP) return FALSE;
  SignalPost* p = slot_of(signo);
  if (!msg) {
    if (!p) return TRUE;
    set_action(signo, SIG_DFL);  // the handler never sees the slot going
    close(p->wake_fd);
    p->signo = 0;
    p->pending = 0;
    return TRUE;
  }
  if (p) return FALSE;  // one message a signal
  int fd = -1;
  {
    Lock l(state_mutex());
    Window* w = find(hwnd);
    if (!w || !w->queue || w->queue->wake_fd < 0) return FALSE;
    fd = fcntl(w->queue->wake_fd, F_DUPFD_CLOEXEC, 0);
  }
  if (fd < 0) return FALSE;
  for (SignalPost& s : g_posts) {
    if (s.signo) continue;
    s.pending = 0;
    s.wake_fd = fd;
    s.hwnd = hwnd;
    s.msg = msg;
    s.signo = signo;  // last: the handler looks at it first
    set_action(signo, on_signal);
    return TRUE;
  }
  close(fd);
  return FALSE;
}
