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
#include "store.h"

namespace {

// Cascade: the places are the store's (qroCascadePlace), which puts a new
// case list on them too.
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
  qroBeginArranging();
  for (HWND h : children()) {
    if (qroIsFixedFrame(ppl, h)) continue;
    WinSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
  }
  qroEndArranging();
  if (fCommand) app->fCascade = 0;
}

void qroCascadeGroups(BOOL fCommand) {
  PAPPSTATE app = qroApp();
  const PLOBJECT* ppl = app->pCurrentPL;
  if (!ppl) return;
  qroBeginArranging();
  LONG k = 0;
  for (HWND h : children()) {
    if (qroIsFixedFrame(ppl, h) || (WinQueryWindowULong(h, QWL_STYLE) & WS_MINIMIZED)) continue;
    SWP swp{};
    qroCascadePlace(ppl, k, &swp);
    WinSetWindowPos(h, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy, kCascadeFlags);
    ++k;
  }
  qroEndArranging();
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
