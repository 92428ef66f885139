// Group window arrangement and the Windows menu. The client holds frames:
// the groups list's, the clipboard list's, one per group and the hidden
// all-cases list's; the group windows (the clipboard's among them) are
// minimized or cascaded, and every frame but the hidden one is an item of
// the Windows menu.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "messages.h"
#include "shell.h"
#include "state.h"

namespace {

// Cascade: 20 pels a step, the first window 30 pels from the left, each
// 200 x 142 (a list window frame), the first 152 pels under the reference.
constexpr LONG kStep = 20;
constexpr LONG kX0 = 10;
constexpr LONG kBelow = 152;
constexpr SHORT kCx = 200, kCy = 142;
constexpr USHORT kCascadeFlags = SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_RESTORE;
static_assert(kCascadeFlags == 0x1007, "cascade flags");

constexpr SHORT kCchTitle = 80;     // window titles, 79 characters
constexpr SHORT kCchItemText = 80;  // Windows menu item texts

// The children of the main client, front to back, taken before anything
// moves.
std::vector<HWND> children(void) {
  std::vector<HWND> out;
  HENUM henum = WinBeginEnumWindows(qroApp()->hwndClient);
  if (!henum) return out;
  for (HWND h; (h = WinGetNextWindow(henum)) != 0;) out.push_back(h);
  WinEndEnumWindows(henum);
  return out;
}

// A frame of the groups list or of the all-cases list: never arranged.
bool is_fixed(HWND hwnd, const PLOBJECT* ppl) {
  HWND client = WinWindowFromID(hwnd, FID_CLIENT);
  return client && (client == ppl->hwndGroups || client == ppl->hwndAllCases);
}

HWND windows_pulldown(HWND hwndMenuBar) {
  MENUITEM mi{};
  if (!WinSendMsg(hwndMenuBar, MM_QUERYITEM, MPFROM2SHORT(IDM_WINDOWS, FALSE), MPFROMP(&mi))) return 0;
  return mi.hwndSubMenu;
}

void title_of(HWND hwnd, CHAR sz[kCchTitle]) {
  SHORT n = WinQueryWindowText(hwnd, kCchTitle, sz);
  sz[n > 0 ? n : 0] = '\0';
}

}  // namespace

void qroMinimizeGroups(BOOL fCommand) {
  PAPPSTATE app = qroApp();
  const PLOBJECT* ppl = app->pCurrentPL;
  if (!ppl) return;
  for (HWND h : children()) {
    HWND client = WinWindowFromID(h, FID_CLIENT);
    if (client == ppl->hwndGroups || client == ppl->hwndAllCases) continue;
    WinSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
  }
  if (fCommand) app->fCascade = 0;
}

void qroCascadeGroups(BOOL fCommand) {
  PAPPSTATE app = qroApp();
  const PLOBJECT* ppl = app->pCurrentPL;
  if (!ppl) return;
  // The reference height: the groups list's frame when it shows, else the
  // client's top.
  LONG lRef;
  HWND hwndGroupsFrame = WinQueryWindow(ppl->hwndGroups, QW_PARENT);
  SWP swp{};
  if (hwndGroupsFrame && WinIsWindowVisible(hwndGroupsFrame)) {
    WinQueryWindowPos(hwndGroupsFrame, &swp);
    lRef = swp.y;
  } else {
    WinQueryWindowPos(app->hwndClient, &swp);
    lRef = swp.y + swp.cy;
  }
  LONG y0 = lRef - kBelow;
  LONG k = 0;
  for (HWND h : children()) {
    if (is_fixed(h, ppl) || (WinQueryWindowULong(h, QWL_STYLE) & WS_MINIMIZED)) continue;
    WinSetWindowPos(h, HWND_TOP, SHORT(kStep * (k + 1) + kX0), SHORT(y0 - kStep * k), kCx, kCy,
                    kCascadeFlags);
    ++k;
  }
  if (fCommand) app->fCascade = 1;
}

void qroRefreshWindowsMenu(HWND hwndMenuBar) {
  PAPPSTATE app = qroApp();
  HWND hwndPull = windows_pulldown(hwndMenuBar);
  if (!hwndPull) return;
  // The old items go, so that opening the menu twice lists each window once.
  for (USHORT id = IDM_WINDOWSEP + 1;; ++id) {
    MENUITEM mi{};
    if (!WinSendMsg(hwndPull, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi))) break;
    WinSendMsg(hwndPull, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), 0);
  }
  const PLOBJECT* ppl = app->pCurrentPL;
  USHORT n = 1;
  for (HWND h : children()) {
    if (ppl && ppl->hwndAllCases && WinWindowFromID(h, FID_CLIENT) == ppl->hwndAllCases) continue;
    CHAR szClass[16] = {};
    WinQueryClassName(h, sizeof szClass, szClass);
    if (strcasecmp(szClass, "#1") != 0) continue;  // frames only
    CHAR szTitle[kCchTitle];
    title_of(h, szTitle);
    CHAR szItem[kCchTitle + 16];
    snprintf(szItem, sizeof szItem, "~%u %s", unsigned(n), szTitle);
    MENUITEM mi{};
    mi.iPosition = MIT_END;
    mi.afStyle = MIS_TEXT;
    mi.afAttribute = 0;
    mi.id = USHORT(IDM_WINDOWSEP + n);
    WinSendMsg(hwndPull, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(szItem));
    ++n;
  }
}

void qroSelectWindow(USHORT idItem) {
  PAPPSTATE app = qroApp();
  HWND hwndPull = windows_pulldown(WinWindowFromID(app->hwndFrame, FID_MENU));
  if (!hwndPull) return;
  CHAR szItem[kCchItemText] = {};
  WinSendMsg(hwndPull, MM_QUERYITEMTEXT, MPFROM2SHORT(idItem, kCchItemText), MPFROMP(szItem));
  if (!szItem[0]) return;
  // The first window whose title occurs in the item's text.
  for (HWND h : children()) {
    CHAR szTitle[kCchTitle];
    title_of(h, szTitle);
    if (!szTitle[0] || !strstr(szItem, szTitle)) continue;
    WinSetFocus(HWND_DESKTOP, h);
    if (WinQueryWindowULong(h, QWL_STYLE) & WS_MINIMIZED) WinSetWindowPos(h, 0, 0, 0, 0, 0, SWP_RESTORE);
    return;
  }
}
