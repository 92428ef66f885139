// The screen's changes on X: a DAMAGE object on the root window, which the
// server reports for drawing by any client in any window. It lives on a
// connection of its own, opened at the first question, so that waiting for
// damage reads none of the main connection's events (they stay queued for
// the message loop) and needs no message loop at all.
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "x11_internal.h"

namespace pl::x11 {
namespace {

struct DamageState {
  std::mutex mu;
  Display* dpy = nullptr;
  bool tried = false;  // opened once per display; without DAMAGE nothing counts
  int event_base = 0;
  Damage damage = 0;
  uint32_t changes = 0;
};

DamageState& D() {
  static DamageState* d = new DamageState;
  return *d;
}

bool ensure(DamageState& d) {
  if (d.dpy) return true;
  if (d.tried || st().display_name.empty()) return false;
  d.tried = true;
  Display* c = open_display_bounded(st().display_name.c_str());
  if (!c) return false;
  int ev = 0, er = 0, maj = 0, min = 0;
  if (!XDamageQueryExtension(c, &ev, &er) || !XDamageQueryVersion(c, &maj, &min)) {
    std::fprintf(stderr, "platform: X display \"%s\" has no DAMAGE extension; screen changes go unseen\n",
                 st().display_name.c_str());
    XCloseDisplay(c);
    return false;
  }
  d.event_base = ev;
  // Reported when the damaged region turns non-empty; emptying it (drain)
  // arms the next report, so a flood of drawing costs one event per look.
  d.damage = XDamageCreate(c, DefaultRootWindow(c), XDamageReportNonEmpty);
  XSync(c, False);
  d.dpy = c;
  return true;
}

// Counts what arrived and empties the damage. The round trip orders the
// emptying before any capture the caller makes next on the main connection.
void drain(DamageState& d) {
  bool any = false;
  while (XPending(d.dpy)) {
    XEvent e;
    XNextEvent(d.dpy, &e);
    if (e.type == d.event_base + XDamageNotify) any = true;
  }
  if (!any) return;
  ++d.changes;
  XDamageSubtract(d.dpy, d.damage, None, None);
  XSync(d.dpy, False);
}

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace

uint32_t screen_changes() {
  DamageState& d = D();
  std::lock_guard<std::mutex> g(d.mu);
  if (!ensure(d)) return 0;
  drain(d);
  return d.changes;
}

bool wait_screen_change(uint32_t seen, uint64_t deadline_ns) {
  DamageState& d = D();
  std::lock_guard<std::mutex> g(d.mu);
  const bool counting = ensure(d);
  for (;;) {
    if (counting) {
      drain(d);
      if (d.changes != seen) return true;
    }
    const uint64_t now = monotonic_ns();
    if (!deadline_ns || now >= deadline_ns) return false;
    const uint64_t left = deadline_ns - now;
    timespec ts{time_t(left / 1000000000ull), long(left % 1000000000ull)};
    pollfd p{counting ? ConnectionNumber(d.dpy) : -1, POLLIN, 0};
    ppoll(&p, 1, &ts, nullptr);
  }
}

void damage_close() {
  DamageState& d = D();
  std::lock_guard<std::mutex> g(d.mu);
  if (d.dpy) {
    XDamageDestroy(d.dpy, d.damage);
    XCloseDisplay(d.dpy);
  }
  d.dpy = nullptr;
  d.damage = 0;
  d.tried = false;
}

}  // namespace pl::x11
