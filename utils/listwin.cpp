// The list window: a standard frame whose client is a list box, addressed
// by the list box's handle, reporting selection and Enter to the frame's
// parent through a subclass of the frame.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "klvutils.h"
#include "pl_ctl.h"
#include "pl_dos.h"
#include "pl_frame.h"
#include "pl_gpi.h"
#include "pl_win.h"

namespace {

// Frame creation flags of a list window: title bar, sizing border,
// minimize button, no byte alignment, icon (0x5019).
constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_NOBYTEALIGN | FCF_ICON;
static_assert(kFrameFlags == 0x5019, "list window frame flags");
constexpr ULONG kListStyle = WS_VISIBLE | LS_HORZSCROLL;

// Pels between the lines of the list beyond the font's baseline extent.
constexpr LONG kItemSpacing = 2;

// The clipboard text: one segment of 65,536 bytes, items through a work
// buffer of 256 bytes (255 characters and a NUL).
constexpr ULONG kClipSegmentSize = LST_CBCLIPTEXT;
constexpr SHORT kItemBuffer = LST_CCHCLIPITEM + 1;

// The procedures replaced by the library: the standard frame procedure (for
// LST_FRAMEWNDPROC) and the standard list box procedure (for LST_WNDPROC).
// Every LST_CREATE records them again. Procedure addresses belong to the
// process, so the slots are the process's own.
std::atomic<PFNWP> g_frame_proc{nullptr};
std::atomic<PFNWP> g_list_proc{nullptr};

// Which list box notification reaches the frame's parent as which message.
struct Notification {
  USHORT code;
  USHORT message;
};
constexpr Notification kNotifications[] = {
    {LN_SELECT, LSTN_SELECT},
    {LN_SETFOCUS, LSTN_SELECT},
    {LN_ENTER, LSTN_ENTER},
};

MRESULT call_frame_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  const PFNWP proc = g_frame_proc.load(std::memory_order_acquire);
  return proc ? proc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Children LST_WNDPROC hid while their list window was minimized; only
// those are shown again.
std::mutex g_hidden_mutex;
std::set<HWND> g_hidden;

// A handle that names no window gets the list box's own error answer
// rather than the 0 of an undeliverable message, which would read as item
// 0 or as success.
bool is_window(HWND hwnd) { return hwnd != HWND_DESKTOP && hwnd != HWND_OBJECT && WinIsWindow(0, hwnd); }

// The list box's answer, its low word as a SHORT.
SHORT send_short(HWND hwnd_list, USHORT msg, MPARAM mp1, MPARAM mp2, SHORT error) {
  if (!is_window(hwnd_list)) return error;
  return SHORT(SHORT1FROMMR(WinSendMsg(hwnd_list, msg, mp1, mp2)));
}

}  // namespace

extern "C" {

KLVAPI HWND LST_CREATE(HWND hwndParent, PSZ pszTitle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                       USHORT idResources, BOOL fMultipleSel) {
  ULONG flags = kFrameFlags;
  HWND hwnd_list = NULLHANDLE;
  // Multiple selection clicks as the desktop's lists do (LS_EXTENDEDSEL):
  // testers select cases with the clicks they know, not by toggling.
  const ULONG list_style = kListStyle | (fMultipleSel ? LS_MULTIPLESEL | LS_EXTENDEDSEL : 0);
  // The icon comes from the calling program's own resources (module 0).
  const HWND hwnd_frame = WinCreateStdWindow(hwndParent, WS_VISIBLE, &flags, WC_LISTBOX, pszTitle, list_style,
                                             0, idResources, &hwnd_list);
  if (!hwnd_frame) return NULLHANDLE;

  WinSetOwner(hwnd_list, hwnd_frame);

  // Lines as high as the list box's font needs.
  const HPS hps = WinGetPS(hwnd_list);
  FONTMETRICS fm;
  if (hps && GpiQueryFontMetrics(hps, sizeof fm, &fm))
    WinSendMsg(hwnd_list, LM_SETITEMHEIGHT, MPFROMLONG(fm.lMaxBaselineExt + kItemSpacing), 0);
  if (hps) WinReleasePS(hps);

  if (const PFNWP old = WinSubclassWindow(hwnd_frame, LST_FRAMEWNDPROC); old && old != LST_FRAMEWNDPROC)
    g_frame_proc.store(old, std::memory_order_release);
  // The list box's own procedure, for LST_WNDPROC: read by putting it back.
  if (const PFNWP old = WinSubclassWindow(hwnd_list, LST_WNDPROC); old) {
    WinSubclassWindow(hwnd_list, old);
    if (old != LST_WNDPROC) g_list_proc.store(old, std::memory_order_release);
  }

  // Size and show first, then move.
  WinSetWindowPos(hwnd_frame, HWND_TOP, 0, 0, cx, cy, SWP_SIZE | SWP_ZORDER | SWP_SHOW);
  WinSetWindowPos(hwnd_frame, HWND_TOP, x, y, 0, 0, SWP_MOVE);
  return hwnd_list;
}

KLVAPI BOOL LST_DESTROY(HWND hwndList) { return WinDestroyWindow(WinQueryWindow(hwndList, QW_PARENT)); }

KLVAPI SHORT LST_INSERT(HWND hwndList, SHORT sIndex, PSZ pszText) {
  return send_short(hwndList, LM_INSERTITEM, MPFROMSHORT(sIndex), MPFROMP(pszText), LIT_ERROR);
}

KLVAPI SHORT LST_DELETE(HWND hwndList, SHORT sIndex) {
  return send_short(hwndList, LM_DELETEITEM, MPFROMSHORT(sIndex), 0, LIT_ERROR);
}

KLVAPI SHORT LST_FIND(HWND hwndList, SHORT sStart, PSZ pszText) {
  return send_short(hwndList, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, sStart), MPFROMP(pszText),
                    LIT_ERROR);
}

KLVAPI SHORT LST_FINDTEXT(HWND hwndList, SHORT sIndex, SHORT cbBuf, PSZ pszBuf) {
  if (!is_window(hwndList) && pszBuf && cbBuf > 0) pszBuf[0] = '\0';
  return send_short(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(sIndex, cbBuf), MPFROMP(pszBuf), 0);
}

KLVAPI SHORT LST_SIZE(HWND hwndList) { return send_short(hwndList, LM_QUERYITEMCOUNT, 0, 0, 0); }

KLVAPI BOOL LST_SETTAGDATA(HWND hwndList, SHORT sIndex, LSTDATA value) {
  return BOOL(send_short(hwndList, LM_SETITEMHANDLE, MPFROMSHORT(sIndex), MPARAM(value), FALSE));
}

KLVAPI LSTDATA LST_GETTAGDATA(HWND hwndList, SHORT sIndex) {
  if (!is_window(hwndList)) return 0;
  return LSTDATA(WinSendMsg(hwndList, LM_QUERYITEMHANDLE, MPFROMSHORT(sIndex), 0));
}

KLVAPI BOOL LST_SETLISTDATA(HWND hwndList, LSTDATA value) {
  return WinSetWindowPtr(hwndList, 0, reinterpret_cast<PVOID>(value));
}

KLVAPI LSTDATA LST_GETLISTDATA(HWND hwndList) {
  return reinterpret_cast<LSTDATA>(WinQueryWindowPtr(hwndList, 0));
}

KLVAPI SHORT LST_GETSELECTION(HWND hwndList, SHORT sAfter) {
  return send_short(hwndList, LM_QUERYSELECTION, MPFROMSHORT(sAfter), 0, LIT_NONE);
}

KLVAPI SHORT LST_GETITEMSELECTED(HWND hwndList, SHORT cbBuf, PSZ pszBuf) {
  const SHORT index = LST_GETSELECTION(hwndList, LIT_FIRST);
  if (index == LIT_NONE) {
    if (pszBuf && cbBuf > 0) pszBuf[0] = '\0';
    return LIT_NONE;
  }
  LST_FINDTEXT(hwndList, index, cbBuf, pszBuf);
  return index;
}

KLVAPI BOOL LST_SELECTITEM(HWND hwndList, SHORT sIndex, BOOL fSelect) {
  return BOOL(send_short(hwndList, LM_SELECTITEM, MPFROMSHORT(sIndex), MPFROMSHORT(fSelect), FALSE));
}

KLVAPI BOOL LST_SETTEXT(HWND hwndList, SHORT sIndex, PSZ pszText) {
  return BOOL(send_short(hwndList, LM_SETITEMTEXT, MPFROMSHORT(sIndex), MPFROMP(pszText), FALSE));
}

KLVAPI BOOL LST_COPYLISTTOCLIPBOARD(HWND hwndList) {
  const SHORT count = LST_SIZE(hwndList);
  if (count <= 0) return TRUE;  // the clipboard is not touched

  SEL sel = 0;
  if (DosAllocSeg(0, &sel, SEG_GIVEABLE) != NO_ERROR) return FALSE;
  char* const text = static_cast<char*>(MAKEP(sel, 0));

  // Each item's text (at most 255 characters: longer ones are cut there)
  // and a line feed. Whole lines only: the first item whose line would not
  // fit in the segment with the closing NUL is left out, and so are all
  // after it.
  ULONG used = 0;
  for (SHORT i = 0; i < count; ++i) {
    char item[kItemBuffer];
    const SHORT len = SHORT(SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), 0)));
    const SHORT limit = len < 0 ? SHORT(1) : len < kItemBuffer ? SHORT(len + 1) : kItemBuffer;
    SHORT got = LST_FINDTEXT(hwndList, i, limit, item);
    if (got < 0) got = 0;
    if (got > kItemBuffer - 1) got = kItemBuffer - 1;
    if (used + ULONG(got) + 1 > kClipSegmentSize - 1) break;
    std::memcpy(text + used, item, size_t(got));
    used += ULONG(got);
    text[used++] = '\n';
  }
  text[used] = '\0';

  const HAB hab = WinQueryAnchorBlock(hwndList);
  if (!WinOpenClipbrd(hab)) {
    DosFreeSeg(sel);
    return FALSE;
  }
  WinEmptyClipbrd(hab);
  // The clipboard takes the segment over; if it does not, it stays ours.
  const BOOL set = WinSetClipbrdData(hab, sel, CF_TEXT, CFI_SELECTOR);
  WinCloseClipbrd(hab);
  if (!set) DosFreeSeg(sel);
  return set;
}

KLVAPI MRESULT LST_FRAMEWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SIZE: {
      // The list box takes the new size and repaints before the frame lays
      // its controls out.
      const HWND client = WinWindowFromID(hwnd, FID_CLIENT);
      WinSendMsg(client, WM_SIZE, mp1, mp2);
      WinInvalidateRect(client, nullptr, TRUE);
      WinUpdateWindow(client);
      return call_frame_proc(hwnd, msg, mp1, mp2);
    }
    case WM_CONTROL: {
      const MRESULT result = call_frame_proc(hwnd, msg, mp1, mp2);
      const USHORT code = SHORT2FROMMP(mp1);
      for (const Notification& n : kNotifications) {
        if (n.code != code) continue;
        // LSTN_SELECT carries the first selected item of the list box (or
        // LIT_NONE); LSTN_ENTER carries nothing.
        const MPARAM first = n.message == LSTN_SELECT
                                 ? MPFROMSHORT(LST_GETSELECTION(WinWindowFromID(hwnd, FID_CLIENT), LIT_FIRST))
                                 : 0;
        WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), n.message, first, 0);
        break;
      }
      return result;
    }
    default:
      return call_frame_proc(hwnd, msg, mp1, mp2);
  }
}

KLVAPI MRESULT LST_WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  const PFNWP list_proc = g_list_proc.load(std::memory_order_acquire);
  if (msg == WM_PAINT) {
    const HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    const HWND child = WinQueryWindow(hwnd, QW_TOP);
    if (WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED) {
      if (child && (WinQueryWindowULong(child, QWL_STYLE) & WS_VISIBLE)) {
        WinShowWindow(child, FALSE);
        std::lock_guard<std::mutex> lock(g_hidden_mutex);
        g_hidden.insert(child);
      }
      // The library's pointer, loaded for the paint: a handle kept across
      // paints would outlive the window system that made it.
      const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
      if (const HPOINTER ptr = WinLoadPointer(HWND_DESKTOP, UTL_GETMODHANDLE(), LST_IDPOINTER)) {
        WinDrawPointer(hps, 0, 0, ptr, DP_NORMAL);
        WinDestroyPointer(ptr);
      }
      WinEndPaint(hps);
      return 0;
    }
    bool hidden = false;
    {
      std::lock_guard<std::mutex> lock(g_hidden_mutex);
      hidden = g_hidden.erase(child) > 0;
    }
    if (hidden) WinShowWindow(child, TRUE);
  } else if (msg == WM_DESTROY) {
    std::lock_guard<std::mutex> lock(g_hidden_mutex);
    g_hidden.erase(WinQueryWindow(hwnd, QW_TOP));
  }
  return list_proc ? list_proc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // extern "C"
