// What the hook library's tests share: events, a replay script that a test
// window standing in for the main window serves on JHK_PLAYNEXT, and a probe
// that measures the wait the playback hook asks for after a recorded gap.
#ifndef TESTS_HOOKS_UTIL_H
#define TESTS_HOOKS_UTIL_H

#include <string>
#include <vector>

#include "klvhooks.h"
#include "pl_keys.h"
#include "pl_sys.h"
#include "pl_win.h"
#include "recfile.h"

namespace hooktest {

inline QMSG ev(USHORT msg, ULONG mp1 = 0, ULONG mp2 = 0, ULONG time = 0, HWND hwnd = 0, LONG x = 0,
               LONG y = 0) {
  return QMSG{hwnd, msg, MPARAM(mp1), MPARAM(mp2), time, POINTL{x, y}};
}

// mp1 of a key message: flags, repeat count 1, scan code.
inline ULONG key_mp1(UCHAR scan, USHORT flags) {
  return ULONG(flags | KC_SCANCODE) | (1u << 16) | (ULONG(scan) << 24);
}

inline QMSG decoded(const QROREC& r) {
  QMSG m{};
  qroRecDecode(&r, &m);
  return m;
}

inline std::string atom_name(ATOM a) {
  char buf[260] = "";
  if (a) WinQueryAtomName(WinQuerySystemAtomTable(), a, buf, sizeof buf);
  return buf;
}

// Records a replay hands out, record 0 first, as the main window reads them
// from a Recording File: record 0 into the transfer record on JHK_BEGINPLAY,
// the next one on every JHK_PLAYNEXT, whose result is focus[i] (1 when not
// given). Past the end JHK_PLAYNEXT answers 1 and leaves the transfer record.
struct PlayScript {
  std::vector<QMSG> recs;
  std::vector<MRESULT> focus;
  size_t next = 0;
  int playnext_calls = 0;

  void begin(QROREC* transfer) {
    next = 0;
    if (next < recs.size()) qroRecEncode(&recs[next++], transfer);
  }
  MRESULT playnext(QROREC* transfer) {
    ++playnext_calls;
    if (next >= recs.size()) return 1;
    size_t i = next++;
    qroRecEncode(&recs[i], transfer);
    return i < focus.size() ? focus[i] : 1;
  }
};

// The wait the playback hook asks for before a record that follows the one
// before it by `gap` ms, the earlier one stamped t1 (times wrap), the later
// one getting focus result `focus2`. The notify window must serve `script` on
// JHK_BEGINPLAY / JHK_PLAYNEXT; the clock must stand still (virtual clock).
inline ULONG probe_wait(HAB hab, PlayScript& script, ULONG gap, ULONG t1 = 1000, HWND w1 = 0x1234,
                        MRESULT focus2 = 1) {
  script.recs = {ev(WM_MOUSEMOVE, 0, 0, 7), ev(WM_MOUSEMOVE, 0, 0, t1, w1), ev(WM_MOUSEMOVE, 0, 0, t1 + gap)};
  script.focus = {1, 1, focus2};
  JHKDLL_BEGINPLAY("probe.CSE", nullptr);
  QMSG q;
  JHKDLL_PLAYHOOK(hab, FALSE, &q);  // the made-up pointer move
  JHKDLL_PLAYHOOK(hab, TRUE, &q);   // record 1
  JHKDLL_PLAYHOOK(hab, FALSE, &q);
  JHKDLL_PLAYHOOK(hab, TRUE, &q);  // record 2
  return JHKDLL_PLAYHOOK(hab, FALSE, &q);
}

// Clears the system semaphore a remote client waits on, as the main window
// does when the requested work is done.
inline bool signal_remote() {
  HSEM sem = nullptr;
  if (DosOpenSem(&sem, RMT_SEMNAME) != NO_ERROR) return false;
  DosSemClear(sem);
  DosCloseSem(sem);
  return true;
}

}  // namespace hooktest

#endif
