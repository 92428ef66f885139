// State and handles: the one mutex, the process's and each thread's state,
// thread keys, the wake-ups of message queues, handle lookups, the registries
// other areas plug into (painting, frame input, system classes), window
// classes, the last error and the clock, and the defaults of the remote seam.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "remote.h"
#include "state.h"

namespace pl::win {

std::mutex& state_mutex() {
  static std::mutex* m = new std::mutex;  // outlives every static destructor
  return *m;
}

State& S() {
  static State* s = [] {
    auto* st = new State;
    st->desktop.hwnd = HWND_DESKTOP;
    st->object.hwnd = HWND_OBJECT;
    return st;
  }();
  return *s;
}

ThreadState& T() {
  thread_local ThreadState t;
  return t;
}

uint64_t thread_key() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t key = next++;
  return key;
}

Queue::~Queue() {
  if (wake_fd >= 0) close(wake_fd);
}

void wake(Queue& q) {
  uint64_t one = 1;
  if (q.wake_fd >= 0) {
    ssize_t r = write(q.wake_fd, &one, sizeof one);
    (void)r;  // a full counter is still readable: nothing is lost
  }
}

// Takes the wake-ups of an eventfd: one read returns their count and sets
// it to zero.
void drain(int fd) {
  uint64_t v;
  while (read(fd, &v, sizeof v) < 0 && errno == EINTR) {
  }
}

void remove_window_messages(HWND hwnd) {
  for (auto& [h, q] : S().queues) {
    auto drop = [&](std::deque<QMSG>& d) {
      d.erase(std::remove_if(d.begin(), d.end(), [&](const QMSG& m) { return m.hwnd == hwnd; }), d.end());
    };
    drop(q->posted);
    drop(q->input);
  }
}

bool post_input(const QMSG& qmsg) {
  Lock l(state_mutex());
  Window* w = find(qmsg.hwnd);
  if (!w || !w->queue || !w->queue->alive || qmsg.hwnd == HWND_DESKTOP) return false;
  Queue& q = *w->queue;
  if (q.input.size() >= q.limit) return false;
  q.input.push_back(qmsg);
  if (q.thread_key != thread_key()) wake(q);
  return true;
}

PaintHooks& paint_hooks() {
  static PaintHooks h;
  return h;
}

InputHooks& input_hooks() {
  static InputHooks h;
  return h;
}

std::vector<SystemClassFn>& class_registrars() {
  static auto* v = new std::vector<SystemClassFn>;  // filled by static initialisers
  return *v;
}

void add_system_classes(SystemClassFn fn) {
  if (fn) class_registrars().push_back(fn);
}

// ---- handles ---------------------------------------------------------------

Window* find(HWND hwnd) {
  State& s = S();
  if (hwnd == HWND_DESKTOP) return &s.desktop;
  if (hwnd == HWND_OBJECT) return &s.object;
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second.get();
}

bool is_local(HWND hwnd) { return find(hwnd) != nullptr; }

bool is_remote(HWND hwnd) {
  if (hwnd <= HWND_BOTTOM || backend::is_foreign_handle(hwnd)) return false;
  uint8_t top = uint8_t(hwnd >> 24);
  return top != 0 && top != S().slot && remote::desktop().slot() != 0;
}

std::shared_ptr<Queue> current_queue() { return T().queue; }

std::shared_ptr<Queue> queue_of(HMQ hmq) {
  auto it = S().queues.find(hmq);
  return it == S().queues.end() ? nullptr : it->second;
}

}  // namespace pl::win

// ---- the remote seam: defaults until the desktop attaches -----------------------

namespace pl::remote {

Desktop& desktop() {
  static Desktop d = [] {
    Desktop n;
    n.slot = [] { return uint8_t(0); };
    n.toplevel_changed = [](const TopLevel&) {};
    n.toplevel_destroyed = [](HWND) {};
    n.toplevel_zorder = [](const HWND*, int) {};
    n.query = [](HWND, TopLevel*) { return false; };
    n.enumerate = [](HWND*, int) { return 0; };
    n.post = [](HWND, USHORT, MPARAM, MPARAM) { return false; };
    n.send = [](HWND, USHORT, MPARAM, MPARAM, MRESULT* r) {
      if (r) *r = 0;
      return false;
    };
    n.fd = [] { return -1; };
    n.pump = [] {};
    return n;
  }();
  return d;
}

__attribute__((weak)) bool attach() { return false; }
__attribute__((weak)) void detach() {}

}  // namespace pl::remote

using namespace pl::win;
namespace backend = pl::backend;

PLAPI ULONG WinGetLastError(HAB) {
  ULONG e = T().last_error;
  T().last_error = 0;
  return e;
}

PLAPI ULONG WinGetCurrentTime(HAB) { return ULONG(backend::current().now_ns() / 1000000ull); }

// ---- classes ---------------------------------------------------------------------

PLAPI BOOL WinRegisterClass(HAB hab, PSZ name, PFNWP proc, ULONG style, USHORT cb) {
  Lock l(state_mutex());
  if (!hab || !S().habs.count(hab)) {
    set_error(PMERR_INVALID_HAB);
    return FALSE;
  }
  if (!name || !*name || !proc) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  // Registering a name again replaces its procedure, style and size for
  // windows created from then on; existing windows keep theirs.
  auto c = std::make_shared<Class>();
  c->name = name;
  c->proc = proc;
  c->style = style;
  c->cb_data = cb;
  S().classes[c->name] = c;
  return TRUE;
}
