// Where the open product level's list windows stand: the cascade's places,
// the place of a new case list window, the places a data file brings back,
// and the places a save takes.
//
// The program arranges the windows itself (the cascade, Minimize All, the
// groups list centred, a new window, the places of a file), always between
// qroBeginArranging and qroEndArranging; a move, size, minimize or restore
// of a list window outside them is the tester's, and marks the level
// arranged (fArranged): its places are saved from then on.
#include <string.h>

#include <algorithm>
#include <vector>

#include "klvutils.h"
#include "state.h"
#include "store.h"

namespace {

// The cascade: 20 pels a step, the first window 30 pels from the left, each
// 200 x 142 (a list window's frame), the first 152 pels under the reference.
constexpr LONG kStep = 20;
constexpr LONG kX0 = 10;
constexpr LONG kBelow = 152;
constexpr SHORT kCx = 200, kCy = 142;

int g_cArranging = 0;

HWND frame_of(HWND hwndList) { return hwndList ? WinQueryWindow(hwndList, QW_PARENT) : NULLHANDLE; }

bool is_minimized(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MINIMIZED) != 0; }

// The list frames the store watches: every one but the hidden all-cases
// list's, whose place nobody sees.
MRESULT watch_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if ((msg == WM_MOVE || msg == WM_SIZE || msg == WM_MINMAXFRAME) && g_cArranging == 0)
    if (PPLOBJECT ppl = qroApp()->pCurrentPL) ppl->fArranged = 1;
  return LST_FRAMEWNDPROC(hwnd, msg, mp1, mp2);
}

// The children of the main client, front to back.
std::vector<HWND> children(const PLOBJECT* ppl) {
  std::vector<HWND> out;
  HENUM henum = WinBeginEnumWindows(ppl->hwndParent);
  if (!henum) return out;
  for (HWND h; (h = WinGetNextWindow(henum)) != 0;) out.push_back(h);
  WinEndEnumWindows(henum);
  return out;
}

LONG slot_x(LONG k) { return kStep * (k + 1) + kX0; }
LONG slot_y(LONG ref, LONG k) { return ref - kBelow - kStep * k; }

// A place brought onto the client: no larger than it, and wholly inside.
void clamp(WINPLACE* p, LONG cxClient, LONG cyClient) {
  if (cxClient <= 0 || cyClient <= 0) return;
  p->cx = SHORT(std::min<LONG>(p->cx, cxClient));
  p->cy = SHORT(std::min<LONG>(p->cy, cyClient));
  p->x = SHORT(std::clamp<LONG>(p->x, 0, cxClient - p->cx));
  p->y = SHORT(std::clamp<LONG>(p->y, 0, cyClient - p->cy));
}

}  // namespace

void qroStoreReset(void) { g_cArranging = 0; }

void qroBeginArranging(void) { ++g_cArranging; }
void qroEndArranging(void) { --g_cArranging; }

void qroWatchPlace(HWND hwndList) {
  HWND frame = frame_of(hwndList);
  if (frame) WinSubclassWindow(frame, watch_proc);
}

LONG qroCascadeTop(const PLOBJECT* ppl) {
  // The groups list's frame when it is shown, by its own style: the main
  // window may be hidden yet (at start, in hide mode), and its children with
  // it, but the groups list stands where it stands all the same.
  HWND groups = frame_of(ppl->hwndGroups);
  SWP swp{};
  if (groups && (WinQueryWindowULong(groups, QWL_STYLE) & WS_VISIBLE)) {
    WinQueryWindowPos(groups, &swp);
    return swp.y;
  }
  WinQueryWindowPos(ppl->hwndParent, &swp);
  return swp.y + swp.cy;
}

void qroCascadePlace(const PLOBJECT* ppl, LONG k, PSWP pswp) {
  LONG ref = qroCascadeTop(ppl);
  pswp->x = SHORT(slot_x(k));
  pswp->y = SHORT(slot_y(ref, k));
  pswp->cx = kCx;
  pswp->cy = kCy;
}

BOOL qroIsFixedFrame(const PLOBJECT* ppl, HWND hwndFrame) {
  HWND client = WinWindowFromID(hwndFrame, FID_CLIENT);
  return client && (client == ppl->hwndGroups || client == ppl->hwndAllCases);
}

void qroPlaceNewFrame(const PLOBJECT* ppl, HWND hwndFrame) {
  LONG ref = qroCascadeTop(ppl);
  RECTL rcl{};
  WinQueryWindowRect(ppl->hwndParent, &rcl);
  // The places of the cascade that fit in the client; one at least.
  LONG n = 1;
  while (n < QRO_PLACE_MAX && slot_y(ref, n) >= 0 && slot_x(n) + kCx <= rcl.xRight) ++n;
  // Which of them a window stands on (a hidden one too: a case list being
  // filled while the level loads).
  std::vector<bool> taken(size_t(n), false);
  LONG last = -1;
  for (HWND h : children(ppl)) {
    if (h == hwndFrame || qroIsFixedFrame(ppl, h) || is_minimized(h)) continue;
    SWP swp{};
    WinQueryWindowPos(h, &swp);
    LONG k = (swp.x - kX0) / kStep - 1;
    if (k < 0 || k >= n || swp.x != slot_x(k) || swp.y != slot_y(ref, k)) continue;
    taken[size_t(k)] = true;
    last = std::max(last, k);
  }
  // The first free one after the last taken, round the cycle; when every one
  // is taken, the one after the last.
  LONG k = (last + 1) % n;
  for (LONG i = 0; i < n; ++i) {
    LONG c = (last + 1 + i) % n;
    if (!taken[size_t(c)]) {
      k = c;
      break;
    }
  }
  LONG y = std::max<LONG>(slot_y(ref, k), 0);
  qroBeginArranging();
  WinSetWindowPos(hwndFrame, HWND_TOP, SHORT(slot_x(k)), SHORT(y), kCx, kCy,
                  SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
  qroEndArranging();
}

std::vector<std::pair<HWND, SHORT>> qroStackRanks(const PLOBJECT* ppl) {
  std::vector<std::pair<HWND, SHORT>> out;
  SHORT z = 0;
  for (HWND h : children(ppl)) {
    if (WinWindowFromID(h, FID_CLIENT) == ppl->hwndAllCases) continue;
    out.push_back({h, z});
    if (z < QRO_PLACE_MAX) ++z;
  }
  return out;
}

void qroTakePlace(HWND hwndList, SHORT sZ, WINPLACE* p) {
  memset(p, 0, sizeof *p);
  HWND frame = frame_of(hwndList);
  if (!frame) return;
  p->fPresent = 1;
  p->fMinimized = is_minimized(frame) ? 1 : 0;
  p->x = SHORT(WinQueryWindowUShort(frame, QWS_XRESTORE));
  p->y = SHORT(WinQueryWindowUShort(frame, QWS_YRESTORE));
  p->cx = std::max<SHORT>(SHORT(WinQueryWindowUShort(frame, QWS_CXRESTORE)), 1);
  p->cy = std::max<SHORT>(SHORT(WinQueryWindowUShort(frame, QWS_CYRESTORE)), 1);
  p->sZ = sZ;
}

BOOL qroRestorePlaces(PPLOBJECT ppl) {
  if (!ppl) return FALSE;
  struct PLACED {
    HWND frame;
    WINPLACE place;
  };
  std::vector<PLACED> placed;
  auto take = [&](HWND hwndList, WINPLACE* p) {
    if (p->fPresent && hwndList && WinIsWindow(qroApp()->hab, hwndList))
      placed.push_back({frame_of(hwndList), *p});
    memset(p, 0, sizeof *p);  // put in place once
  };
  take(ppl->hwndGroups, &ppl->placeGroups);
  take(ppl->hwndClipboard, &ppl->placeClipboard);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndGroups); i < n; ++i)
    if (PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(ppl->hwndGroups, i)) take(pg->hwndCaseList, &pg->place);
  if (placed.empty()) return FALSE;
  RECTL rcl{};
  WinQueryWindowRect(ppl->hwndParent, &rcl);
  qroBeginArranging();
  for (PLACED& w : placed) {
    clamp(&w.place, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom);
    WinSetWindowPos(w.frame, 0, w.place.x, w.place.y, w.place.cx, w.place.cy,
                    SWP_MOVE | SWP_SIZE | SWP_RESTORE);
    if (w.place.fMinimized) WinSetWindowPos(w.frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  }
  // The stacking: the back one first, each then put in front.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PLACED& a, const PLACED& b) { return a.place.sZ > b.place.sZ; });
  for (const PLACED& w : placed) WinSetWindowPos(w.frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  qroEndArranging();
  ppl->fArranged = 1;
  return TRUE;
}
