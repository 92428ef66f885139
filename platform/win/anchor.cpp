// Anchor blocks and message queues: the first WinInitialize opens the backend
// and the last WinTerminate closes it; a thread's message queue takes its
// windows along when it is destroyed. Besides input (input.cpp), the backend
// reports here what happens to the surfaces: exposed, closed, focused, or the
// display lost.
#include <sys/eventfd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "remote.h"
#include "state.h"

using namespace pl::win;
namespace backend = pl::backend;

namespace {

std::mutex& init_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

void lost_display(const char* why) {
  std::fprintf(stderr, "platform: the display is gone (%s); ending\n", why ? why : "?");
  std::exit(1);
}

// The top-level window shown on a backend surface, or 0.
HWND toplevel_of(backend::SurfaceId s) {
  Lock l(state_mutex());
  for (HWND h : S().desktop.children)
    if (Window* w = find(h); w && w->surface == s) return h;
  return 0;
}

void on_expose(backend::SurfaceId s, const RECTL& r) {
  // The pixels are all here: presenting them again repairs the surface.
  if (HWND top = toplevel_of(s)) present(top, r);
}

void on_close(backend::SurfaceId s) {
  if (HWND top = toplevel_of(s)) WinPostMsg(top, WM_CLOSE, 0, 0);
}

void on_focus(backend::SurfaceId s, bool gained) {
  if (!gained) return;  // a foreign window has it now: WinQueryFocus asks the backend
  Lock l(state_mutex());
  for (HWND h : S().desktop.children) {
    Window* w = find(h);
    if (w && w->surface == s && S().active != h) {
      change_focus(l, h);
      return;
    }
  }
}

// Windows of a queue that have no parent in the same queue: destroying them
// takes the rest along.
std::vector<HWND> root_windows_of(const Queue* q) {
  std::vector<HWND> out;
  for (auto& [h, w] : S().windows) {
    if (w->queue.get() != q || w->destroying) continue;
    Window* p = find(w->parent);
    if (!p || p->queue.get() != q) out.push_back(h);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// ---- anchor blocks ---------------------------------------------------------------

PLAPI HAB WinInitialize(USHORT) {
  std::lock_guard<std::mutex> init(init_mutex());
  ThreadState& t = T();
  if (t.hab) return t.hab;
  bool need_open;
  {
    Lock l(state_mutex());
    need_open = !S().open;
  }
  if (need_open) {
    backend::Backend& b = backend::choose();
    backend::Sink sink;
    input_init(sink, record_input);
    sink.expose = on_expose;
    sink.focus = on_focus;
    sink.close = on_close;
    sink.lost = lost_display;
    if (!b.open(sink)) {
      set_error(PMERR_NO_BACKEND);
      return 0;
    }
    pl::remote::attach();
    Lock l(state_mutex());
    S().open = true;
    S().slot = pl::remote::desktop().slot();
    reset_sysvalues();
  }
  HAB hab;
  {
    Lock l(state_mutex());
    hab = S().next_hab++;
    S().habs.insert(hab);
    t.hab = hab;
  }
  if (need_open)
    for (SystemClassFn fn : class_registrars()) fn(hab);
  return hab;
}

PLAPI BOOL WinTerminate(HAB hab) {
  ThreadState& t = T();
  if (!hab || hab != t.hab) {
    set_error(PMERR_INVALID_HAB);
    return FALSE;
  }
  if (t.queue) WinDestroyMsgQueue(t.queue->hmq);
  hooks_release_all(hab);
  std::lock_guard<std::mutex> init(init_mutex());
  bool last;
  {
    Lock l(state_mutex());
    S().habs.erase(hab);
    t.hab = 0;
    last = S().habs.empty();
  }
  if (last) {
    pl::remote::detach();
    backend::current().close();
    input_reset();
    Lock l(state_mutex());
    State& s = S();
    s.open = false;
    s.slot = 0;
    s.classes.clear();
    s.enums.clear();
    s.focus = s.active = 0;
  }
  return TRUE;
}

PLAPI HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg) {
  ThreadState& t = T();
  if (!hab || hab != t.hab) {
    set_error(PMERR_INVALID_HAB);
    return 0;
  }
  if (t.queue) {
    set_error(PMERR_MSG_QUEUE_ALREADY_EXISTS);
    return 0;
  }
  auto q = std::make_shared<Queue>();
  q->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (q->wake_fd < 0) {
    set_error(PMERR_RESOURCE);
    return 0;
  }
  q->hab = hab;
  q->thread_key = thread_key();
  q->limit = cmsg > 0 ? size_t(cmsg) : kDefaultQueueSize;
  Lock l(state_mutex());
  q->hmq = S().next_hmq++;
  S().queues[q->hmq] = q;
  t.queue = q;
  return q->hmq;
}

PLAPI BOOL WinDestroyMsgQueue(HMQ hmq) {
  ThreadState& t = T();
  Lock l(state_mutex());
  auto q = queue_of(hmq);
  if (!q) {
    set_error(PMERR_INVALID_HMQ);
    return FALSE;
  }
  if (q->thread_key != thread_key()) {
    set_error(PMERR_WRONG_THREAD);
    return FALSE;
  }
  for (;;) {
    auto roots = root_windows_of(q.get());
    if (roots.empty()) break;
    for (HWND h : roots)
      if (find(h) && !find(h)->destroying) destroy_tree(l, h);
  }
  q->alive = false;
  q->timers.clear();
  // Senders still waiting get 0: the receiver is gone.
  for (SentMsg* m : q->sent) {
    m->result = 0;
    m->done = true;
    if (m->sender) wake(*m->sender);
  }
  q->sent.clear();
  S().sent_cv.notify_all();
  S().queues.erase(hmq);
  t.queue.reset();
  return TRUE;
}

PLAPI HAB WinQueryAnchorBlock(HWND hwnd) {
  Lock l(state_mutex());
  if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return T().hab;
  Window* w = find(hwnd);
  if (!w) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  return w->queue ? w->queue->hab : 0;
}
