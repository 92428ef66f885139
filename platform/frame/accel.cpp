// Accelerator tables: made from resources or from an ACCELTABLE, set on
// frames or on a queue, and matched against keys as they leave the input
// queue (before the focus window sees them).
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "frame_internal.h"
#include "res/res.h"
#include "win/win_internal.h"

namespace pl::frm {
namespace {

constexpr HACCEL kAccelTag = 0xA0000000u;  // top four bits of an HACCEL
constexpr USHORT kAccelMax = 4096;         // entries a table may hold

struct Table {
  std::vector<ACCEL> entries;
  int uses = 0;  // frames and queues that have it set
};

struct Accels {
  std::mutex mu;
  uint32_t next = 1;
  std::map<HACCEL, Table> tables;
  std::map<HWND, HACCEL> frames;  // frame -> its table
  std::map<HMQ, HACCEL> queues;
};

Accels& A() {
  static Accels* a = new Accels;
  return *a;
}

HACCEL add_table(std::vector<ACCEL> entries) {
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  if (a.next > 0x0FFFFFFFu) return 0;
  HACCEL h = kAccelTag | a.next++;
  a.tables[h] = Table{std::move(entries), 0};
  return h;
}

bool matches(const ACCEL& e, USHORT fl, USHORT ch, USHORT vk, USHORT scan) {
  bool up = fl & KC_KEYUP;
  if (e.fs & AF_LONEKEY) {
    if (!up || !(fl & KC_LONEKEY)) return false;
  } else if (up) {
    return false;
  }
  bool key = false;
  if (e.fs & AF_VIRTUALKEY)
    key = (fl & KC_VIRTUALKEY) && vk == e.key;
  else if (e.fs & AF_SCANCODE)
    key = scan == e.key;
  else if (e.fs & AF_CHAR)
    key = ch != 0 && ch == e.key;
  if (!key) return false;
  auto held = [&](USHORT kc, USHORT af) { return ((fl & kc) != 0) == ((e.fs & af) != 0); };
  // A character carries its shift state in its case.
  if (!(e.fs & AF_CHAR) && !held(KC_SHIFT, AF_SHIFT)) return false;
  return held(KC_CTRL, AF_CONTROL) && held(KC_ALT, AF_ALT);
}

// The command of a key in a table, if any.
bool lookup(HACCEL h, const QMSG& q, ACCEL* out) {
  USHORT fl = SHORT1FROMMP(q.mp1), ch = SHORT1FROMMP(q.mp2), vk = SHORT2FROMMP(q.mp2);
  USHORT scan = USHORT((ULONG(q.mp1) >> 24) & 0xFF);
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  auto it = a.tables.find(h);
  if (it == a.tables.end()) return false;
  for (const ACCEL& e : it->second.entries)
    if (matches(e, fl, ch, vk, scan)) {
      *out = e;
      return true;
    }
  return false;
}

HACCEL table_of_frame(HWND frame) {
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  auto it = a.frames.find(frame);
  return it == a.frames.end() ? 0 : it->second;
}

void rewrite(QMSG* q, HWND frame, const ACCEL& e) {
  q->hwnd = frame;
  q->msg = (e.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (e.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
  q->mp1 = MPFROMSHORT(e.cmd);
  q->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
}

void set_on(std::map<HWND, HACCEL>& m, HWND key, HACCEL h, Accels& a) {
  auto it = m.find(key);
  if (it != m.end()) {
    if (auto t = a.tables.find(it->second); t != a.tables.end()) --t->second.uses;
    m.erase(it);
  }
  if (h) {
    m[key] = h;
    ++a.tables[h].uses;
  }
}

}  // namespace

bool accel_valid(HACCEL h) {
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  return a.tables.count(h) != 0;
}

HACCEL accel_queue_table() {
  HMQ hmq = pl::win::current_queue() ? pl::win::current_queue()->hmq : 0;
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  auto it = a.queues.find(hmq);
  return it == a.queues.end() ? 0 : it->second;
}

bool accel_translate(QMSG* q) {
  if (q->msg != WM_CHAR || !q->hwnd) return false;
  HWND outer = 0;
  for (HWND f = frame_of(q->hwnd); f; f = frame_of(WinQueryWindow(f, QW_PARENT))) {
    outer = f;
    HACCEL h = table_of_frame(f);
    ACCEL e{};
    if (h && lookup(h, *q, &e)) {
      rewrite(q, f, e);
      return true;
    }
  }
  HACCEL qt = accel_queue_table();
  ACCEL e{};
  if (qt && outer && lookup(qt, *q, &e)) {
    rewrite(q, outer, e);
    return true;
  }
  return false;
}

void accel_frame_gone(HWND frame) {
  {
    Accels& a = A();
    std::lock_guard<std::mutex> lock(a.mu);
    set_on(a.frames, frame, 0, a);
  }
  // The frame's own table goes with it (unless the program set it elsewhere).
  if (FrameState* fs = frame_state(frame); fs && fs->own_accel) {
    WinDestroyAccelTable(fs->own_accel);
    fs->own_accel = 0;
  }
}

}  // namespace pl::frm

using namespace pl::frm;

PL_EXTERN_C_BEGIN

PLAPI HACCEL WinLoadAccelTable(HAB, HMODULE hmod, USHORT id) {
  auto t = pl::res::find_accel_table(hmod, id);
  if (!t) return 0;
  std::vector<ACCEL> v;
  for (const auto& e : t->entries) v.push_back(ACCEL{e.flags, e.key, e.cmd});
  return add_table(std::move(v));
}

PLAPI HACCEL WinCreateAccelTable(HAB, PACCELTABLE pt) {
  if (!pt || pt->cAccel > kAccelMax) return 0;
  return add_table(std::vector<ACCEL>(pt->aaccel, pt->aaccel + pt->cAccel));
}

PLAPI BOOL WinDestroyAccelTable(HACCEL h) {
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  auto it = a.tables.find(h);
  if (it == a.tables.end() || it->second.uses > 0) return FALSE;
  a.tables.erase(it);
  return TRUE;
}

PLAPI BOOL WinSetAccelTable(HAB, HACCEL h, HWND frame) {
  if (frame && !is_frame(frame)) return FALSE;
  HMQ hmq = 0;
  if (!frame) {
    auto q = pl::win::current_queue();
    if (!q) return FALSE;
    hmq = q->hmq;
  }
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  if (h && !a.tables.count(h)) return FALSE;
  if (frame) {
    set_on(a.frames, frame, h, a);
  } else {
    auto it = a.queues.find(hmq);
    if (it != a.queues.end()) {
      if (auto t = a.tables.find(it->second); t != a.tables.end()) --t->second.uses;
      a.queues.erase(it);
    }
    if (h) {
      a.queues[hmq] = h;
      ++a.tables[h].uses;
    }
  }
  return TRUE;
}

PLAPI HACCEL WinQueryAccelTable(HAB, HWND frame) {
  if (!frame) return accel_queue_table();
  return table_of_frame(frame);
}

PLAPI USHORT WinCopyAccelTable(HACCEL h, PACCELTABLE pt, USHORT cbMax) {
  Accels& a = A();
  std::lock_guard<std::mutex> lock(a.mu);
  auto it = a.tables.find(h);
  if (it == a.tables.end()) return 0;
  const auto& e = it->second.entries;
  size_t need = offsetof(ACCELTABLE, aaccel) + std::max<size_t>(e.size(), 1) * sizeof(ACCEL);
  if (!pt) return USHORT(std::min<size_t>(need, 0xFFFF));
  if (cbMax < offsetof(ACCELTABLE, aaccel)) return 0;
  size_t room = (cbMax - offsetof(ACCELTABLE, aaccel)) / sizeof(ACCEL);
  size_t n = std::min(room, e.size());
  pt->cAccel = USHORT(n);
  pt->codepage = 819;
  std::copy_n(e.begin(), n, pt->aaccel);
  return USHORT(offsetof(ACCELTABLE, aaccel) + n * sizeof(ACCEL));
}

PLAPI BOOL WinTranslateAccel(HAB, HWND frame, HACCEL h, PQMSG pq) {
  if (!pq || pq->msg != WM_CHAR || !is_frame(frame)) return FALSE;
  ACCEL e{};
  if (!lookup(h, *pq, &e)) return FALSE;
  rewrite(pq, frame, e);
  return TRUE;
}

PL_EXTERN_C_END
