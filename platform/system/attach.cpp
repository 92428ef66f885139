// The desktop's side of the seam with the window manager core
// (win/remote.h): attach() at WinInitialize fills the core's table with the
// registry of top-level windows and the transport, detach() at
// WinTerminate takes them away again.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desktop.h"
#include "names.h"
#include "proc.h"
#include "sys_internal.h"
#include "transport.h"
#include "win/remote.h"

namespace pl::sys {

extern bool g_backend_chosen;

namespace {

static_assert(pl::remote::kTextMax == kWinTextMax, "the registry keeps what the core reports");
static_assert(pl::remote::kClassMax == kWinClassMax, "the registry keeps what the core reports");

constexpr uint8_t kForeignSlot = 0xFF;

uint8_t slot_of(HWND h) { return uint8_t(h >> 24); }

pl::remote::Desktop g_saved;  // the core's table as it was before attach()
pid_t g_attached = 0;         // the process that attached (a forked child has not)

Window* find_window(Region& r, HWND h) {
  if (!h) return nullptr;
  for (Window& w : r.windows)
    if (w.hwnd == h) return &w;
  return nullptr;
}

void copy_text(char* dst, const char* src, size_t cap) {
  size_t n = 0;
  while (n + 1 < cap && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
}

// --- registry ---------------------------------------------------------------

uint8_t reg_slot() { return self_slot(); }

void reg_changed(const pl::remote::TopLevel& t) {
  Locked d;
  if (!d || slot_of(t.hwnd) != d.slot()) return;
  Window* w = find_window(*d, t.hwnd);
  bool fresh = !w;
  if (fresh) {
    for (Window& x : d->windows)
      if (!x.hwnd) {
        w = &x;
        break;
      }
    if (!w) return;       // registry full: the window stays private to its process
    w->z = ++d->z_clock;  // a new window comes to the front
  }
  w->slot = d.slot();
  w->id = t.id;
  w->visible = t.visible ? 1 : 0;
  copy_text(w->cls, t.cls, sizeof w->cls);
  copy_text(w->text, t.text, sizeof w->text);
  w->hwnd = t.hwnd;  // last: marks the entry used
}

void reg_destroyed(HWND h) {
  Locked d;
  if (!d || slot_of(h) != d.slot()) return;
  if (Window* w = find_window(*d, h)) w->hwnd = 0;
}

// The core reports when the order of its top-levels changed. A window that
// became this process's front one was raised: it comes in front of every
// window of the desktop. The others keep the places they held between other
// processes' windows, re-dealt in the new order (the raised one's old place
// is given up).
void reg_zorder(const HWND* list, int n) {
  Locked d;
  if (!d || !list || n <= 0) return;
  std::vector<Window*> mine;
  for (int i = 0; i < n; ++i)
    if (slot_of(list[i]) == d.slot())
      if (Window* w = find_window(*d, list[i])) mine.push_back(w);
  if (mine.empty()) return;
  Window* front = mine[0];
  for (Window* w : mine)
    if (w->z > front->z) front = w;
  size_t first = 0;
  std::vector<uint64_t> places;
  if (front != mine[0]) {
    first = 1;
    for (Window* w : mine)
      if (w != mine[0]) places.push_back(w->z);
    mine[0]->z = ++d->z_clock;
  } else {
    for (Window* w : mine) places.push_back(w->z);
  }
  std::sort(places.rbegin(), places.rend());
  for (size_t i = first; i < mine.size(); ++i) mine[i]->z = places[i - first];
}

bool reg_query(HWND h, pl::remote::TopLevel* out) {
  Locked d;
  if (!d) return false;
  Window* w = find_window(*d, h);
  if (!w || !slot_alive_locked(*d, w->slot)) return false;
  if (out) {
    out->hwnd = w->hwnd;
    out->id = w->id;
    out->visible = w->visible != 0;
    copy_text(out->cls, w->cls, sizeof out->cls);
    copy_text(out->text, w->text, sizeof out->text);
  }
  return true;
}

int reg_enumerate(HWND* out, int max) {
  Locked d;
  if (!d || !out || max <= 0) return 0;
  reap_locked(*d);
  std::vector<const Window*> all;
  for (const Window& w : d->windows)
    if (w.hwnd) all.push_back(&w);
  std::sort(all.begin(), all.end(), [](const Window* a, const Window* b) { return a->z > b->z; });
  int n = 0;
  for (const Window* w : all) {
    if (n == max) break;
    out[n++] = w->hwnd;
  }
  return n;
}

// --- messages ------------------------------------------------------------------

bool remote_target(HWND h, uint8_t* slot) {
  *slot = slot_of(h);
  return *slot != 0 && *slot != kForeignSlot && *slot != self_slot();
}

bool msg_post(HWND h, USHORT msg, MPARAM mp1, MPARAM mp2) {
  uint8_t slot;
  return remote_target(h, &slot) && transport::post(slot, h, msg, mp1, mp2);
}

bool msg_send(HWND h, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT* result) {
  uint8_t slot;
  if (result) *result = 0;
  return remote_target(h, &slot) && transport::send(slot, h, msg, mp1, mp2, result);
}

int msg_fd() { return transport::fd(); }
void msg_pump() { transport::pump(); }

bool resolve(uint8_t slot, Peer* out) {
  Locked d;
  if (!d || slot == 0 || slot > kMaxProcs || !d->sockdir[0]) return false;
  const Proc& p = d->procs[slot];
  if (p.pid == 0 || !(p.flags & kProcListening)) return false;
  out->path = socket_path(d->sockdir, slot);
  out->pid = pid_t(p.pid);
  out->start = p.start;
  return true;
}

void unreachable(uint8_t slot) {
  Locked d;
  if (d) slot_alive_locked(*d, slot);
}

// Only what is addressed to this process's windows is delivered: a handle
// of another slot would be sent on again. A message whose parameters are
// pointers is never delivered, whoever wrote the frame.
bool deliver_post(HWND h, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return slot_of(h) != self_slot() || pl::remote::post_from_peer(h, msg, mp1, mp2) >= 0;
}

bool deliver_send(HWND h, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT* result) {
  *result = 0;
  if (slot_of(h) != self_slot() || pl::remote::pointer_message(msg)) return false;
  *result = WinSendMsg(h, msg, mp1, mp2);
  return true;
}

bool start_listening(std::string* err) {
  std::string dir;
  uint8_t slot;
  {
    Locked d;
    if (!d) {
      *err = "no desktop";
      return false;
    }
    slot = d.slot();
    dir = d->sockdir;
  }
  if (dir.empty()) {
    if (!make_socket_dir(self_key(), &dir, err)) return false;
    Locked d;
    if (!d) return false;
    // Another process may have recorded its directory meanwhile: use that.
    if (!d->sockdir[0]) copy_text(d->sockdir, dir.c_str(), sizeof d->sockdir);
    dir = d->sockdir;
  }
  if (!ensure_socket_dir(dir, err)) return false;
  TransportHooks hooks;
  hooks.resolve = resolve;
  hooks.unreachable = unreachable;
  hooks.deliver_post = deliver_post;
  hooks.deliver_send = deliver_send;
  if (!transport::listen(socket_path(dir, slot), hooks, err)) return false;
  Locked d;
  if (!d) return false;
  d->procs[slot].flags |= kProcListening;
  return true;
}

}  // namespace
}  // namespace pl::sys

namespace pl::remote {

bool attach() {
  using namespace pl::sys;
  g_backend_chosen = true;
  if (g_attached == self_pid()) return true;
  // A table that already answers a slot belongs to a desktop that is
  // attached already (or to a test's stand-in): it stays as it is.
  if (desktop().slot && desktop().slot() != 0) return true;
  if (self_slot() == 0) return false;
  std::string err;
  if (!start_listening(&err)) {
    std::fprintf(stderr, "platform: desktop \"%s\": no messages from other processes: %s\n",
                 self_name().c_str(), err.c_str());
    transport::close();
  }
  Desktop& t = desktop();
  g_saved = t;
  t.slot = reg_slot;
  t.toplevel_changed = reg_changed;
  t.toplevel_destroyed = reg_destroyed;
  t.toplevel_zorder = reg_zorder;
  t.query = reg_query;
  t.enumerate = reg_enumerate;
  if (transport::listening()) {
    t.post = msg_post;
    t.send = msg_send;
    t.fd = msg_fd;
    t.pump = msg_pump;
  }
  g_attached = self_pid();
  return true;
}

void detach() {
  using namespace pl::sys;
  if (g_attached != self_pid()) return;
  g_attached = 0;
  desktop() = g_saved;
  transport::close();
  Locked d;
  if (!d) return;
  uint8_t me = d.slot();
  for (Window& w : d->windows)
    if (w.hwnd && w.slot == me) w.hwnd = 0;
  d->procs[me].flags &= ~kProcListening;
}

}  // namespace pl::remote
