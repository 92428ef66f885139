// Sending: a window's procedure called on the thread that owns the window,
// synchronously and re-entrantly; from another thread a request the receiver
// answers from its message loop (process_sent) while the sender answers the
// sends made to it meanwhile.
#include <poll.h>

#include "pl_ctl.h"
#include "pl_frame.h"
#include "remote.h"
#include "state.h"

namespace pl::win {
namespace {

// Messages of the layer whose mp1 or mp2 is an address in the sender's
// memory. Across processes they are refused (the text of another
// process's window comes from the desktop's registry: WinQueryWindowText).
constexpr USHORT kPointerMessages[] = {
    WM_CREATE,          WM_ADJUSTWINDOWPOS,   WM_CALCVALIDRECTS,
    WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS, WM_MINMAXFRAME,
    WM_INITDLG,         WM_DRAWITEM,          WM_MEASUREITEM,
    WM_QUERYTRACKINFO,  LM_INSERTITEM,        LM_SETITEMTEXT,
    LM_QUERYITEMTEXT,   LM_SEARCHSTRING,      MM_INSERTITEM,
    MM_QUERYITEM,       MM_SETITEM,           MM_QUERYITEMTEXT,
    MM_SETITEMTEXT,     MM_QUERYITEMRECT,     HM_SET_HELP_WINDOW_TITLE,
};

}  // namespace

MRESULT call_proc(Lock& l, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  Window* w = find(hwnd);
  if (!w || !w->proc) return 0;
  PFNWP proc = w->proc;
  l.unlock();
  ThreadState& t = T();
  ++t.send_depth;
  MRESULT r = proc(hwnd, msg, mp1, mp2);
  --t.send_depth;
  l.lock();
  return r;
}

void process_sent(Lock& l, Queue& q) {
  while (!q.sent.empty()) {
    SentMsg* m = q.sent.front();
    q.sent.pop_front();
    MRESULT r = call_proc(l, m->hwnd, m->msg, m->mp1, m->mp2);
    m->result = r;
    m->done = true;
    if (m->sender) wake(*m->sender);
    S().sent_cv.notify_all();
  }
}

}  // namespace pl::win

using namespace pl::win;
namespace backend = pl::backend;

bool pl::remote::pointer_message(USHORT msg) {
  for (USHORT m : kPointerMessages)
    if (m == msg) return true;
  return false;
}

PLAPI MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) {
    if (is_remote(hwnd)) {
      if (pl::remote::pointer_message(msg)) {
        set_error(PMERR_POINTER_ACROSS_PROCESSES);
        return 0;
      }
      l.unlock();
      MRESULT r = 0;
      pl::remote::desktop().send(hwnd, msg, mp1, mp2, &r);
      return r;
    }
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  if (!w->queue) return 0;  // the two roots have no procedure
  std::shared_ptr<Queue> target = w->queue;
  if (target->thread_key == thread_key()) return call_proc(l, hwnd, msg, mp1, mp2);
  if (!target->alive) return 0;
  // Another thread's window: it answers from its message loop; meanwhile
  // this thread answers sends made to it, so A->B->A cannot deadlock.
  SentMsg m{hwnd, msg, mp1, mp2, 0, false, nullptr};
  std::shared_ptr<Queue> me = T().queue;
  m.sender = me;
  target->sent.push_back(&m);
  wake(*target);
  while (!m.done) {
    if (me) {
      process_sent(l, *me);
      if (m.done) break;
      l.unlock();
      pollfd p{me->wake_fd, POLLIN, 0};
      if (poll(&p, 1, -1) > 0) drain(me->wake_fd);
      l.lock();
    } else {
      S().sent_cv.wait(l);
    }
  }
  return m.result;
}

PLAPI BOOL WinInSendMsg(HAB) { return T().send_depth > 0 ? TRUE : FALSE; }
