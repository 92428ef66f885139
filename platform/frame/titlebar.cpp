// The title bar (FID_TITLEBAR): shows the frame's text in the active or the
// inactive colours, moves the frame when dragged, and maximizes or restores
// it on a double click.
//
// A press only holds the pointer; the move starts when the pointer moves
// with the button down, measured from the press. A release ends it: a click
// without motion moves nothing, and no later click can.
#include "frame_internal.h"

namespace pl::frm {
namespace {

HWND frame_of_bar(HWND hwnd) { return WinQueryWindow(hwnd, QW_PARENT); }

MRESULT titlebar_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      Painter p(hwnd);
      if (!p) return 0;
      HWND frame = frame_of_bar(hwnd);
      bool active = frame_looks_active(frame);
      const RECTL& r = p.bounds();
      fill(p.hps(), r, active ? kActiveTitle : kInactiveTitle);
      std::string t = window_text(hwnd);
      RECTL tr = inset(r, 4, 0);
      text(p.hps(), t, tr, active ? kActiveTitleText : kInactiveTitleText, DT_CENTER | DT_VCENTER);
      return 0;
    }
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_SETWINDOWPARAMS: {
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
      if (wp && (wp->fsStatus & WPM_TEXT)) {
        WinInvalidateRect(hwnd, nullptr, FALSE);
        // The frame answers for its title (window lists, the display's
        // window name): it follows the bar.
        HWND frame = frame_of_bar(hwnd);
        std::string t = window_text(hwnd);
        if (is_frame(frame) && window_text(frame) != t) WinSetWindowText(frame, const_cast<PSZ>(t.c_str()));
      }
      return r;
    }
    case WM_BUTTON1DOWN: {
      HWND frame = frame_of_bar(hwnd);
      HWND focus = WinQueryFocus(HWND_DESKTOP);
      if (focus != frame && !WinIsChild(focus, frame)) WinSetFocus(HWND_DESKTOP, frame);
      // A release that came in before this press was handled has ended the
      // click (it may have gone to another window): nothing to hold.
      FrameState* fs = frame_state(frame);
      if (fs && button1_held()) {
        fs->title_pressed = true;
        fs->title_press = message_pos(hwnd);
        WinSetCapture(HWND_DESKTOP, hwnd);
      }
      return TRUE;
    }
    case WM_BUTTON1DBLCLK: {
      HWND frame = frame_of_bar(hwnd);
      FrameState* fs = frame_state(frame);
      if (!fs || !(fs->fcf & FCF_MAXBUTTON)) return TRUE;
      USHORT sc = (style_of(frame) & WS_MAXIMIZED) ? SC_RESTORE : SC_MAXIMIZE;
      WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(sc), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_BUTTON1UP: {
      HWND frame = frame_of_bar(hwnd);
      FrameState* fs = frame_state(frame);
      if (!fs) return TRUE;
      // Queued here before the frame took the pointer: the frame's.
      if (fs->tracking) return WinSendMsg(frame, msg, mp1, mp2);
      if (!fs->title_pressed) return TRUE;
      POINTL now = message_pos(hwnd);
      if (msg == WM_MOUSEMOVE && now.x == fs->title_press.x && now.y == fs->title_press.y) return TRUE;
      fs->title_pressed = false;
      if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
      if (msg == WM_MOUSEMOVE && track_frame(frame, TF_MOVE, fs->title_press))
        WinSendMsg(frame, WM_MOUSEMOVE, mp1, mp2);
      return TRUE;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_titlebar_class(HAB hab) {
  WinRegisterClass(hab, const_cast<PSZ>(kTitleBarClass), titlebar_proc, 0, kWindowWords);
}

}  // namespace pl::frm
