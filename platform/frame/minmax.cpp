// The minimize and maximize buttons (FID_MINMAX). Style bit 1 gives the
// minimize button, bit 2 the maximize button; the maximize button shows
// "restore" while the frame is maximized (the minimize button while it is
// minimized). A click is a press and a release on the same button; it sends
// the frame WM_SYSCOMMAND.
#include <vector>

#include "frame_internal.h"

namespace pl::frm {
namespace {

constexpr ULONG kMinBit = 1, kMaxBit = 2;

struct MinMaxState {
  int pressed = -1;  // button held down, -1 none
  bool inside = false;
};

// The buttons from left to right with their commands for the frame's state.
std::vector<USHORT> commands(HWND hwnd) {
  ULONG style = style_of(hwnd);
  ULONG fstyle = style_of(WinQueryWindow(hwnd, QW_PARENT));
  std::vector<USHORT> out;
  if (style & kMinBit) out.push_back((fstyle & WS_MINIMIZED) ? SC_RESTORE : SC_MINIMIZE);
  if (style & kMaxBit) out.push_back((fstyle & WS_MAXIMIZED) ? SC_RESTORE : SC_MAXIMIZE);
  return out;
}

int hit(HWND hwnd, LONG x, LONG y) {
  RECTL r{};
  WinQueryWindowRect(hwnd, &r);
  size_t n = commands(hwnd).size();
  if (n == 0 || y < 0 || y >= r.yTop || x < 0 || x >= r.xRight) return -1;
  LONG w = r.xRight / LONG(n);
  int i = int(x / std::max<LONG>(w, 1));
  return i < int(n) ? i : int(n) - 1;
}

void draw_glyph(HPS hps, const RECTL& b, USHORT sc) {
  LONG w = b.xRight - b.xLeft, h = b.yTop - b.yBottom;
  LONG s = std::min(w, h) / 2;
  LONG x0 = b.xLeft + (w - s) / 2, y0 = b.yBottom + (h - s) / 2;
  if (sc == SC_MINIMIZE) {
    fill(hps, RECTL{x0, y0, x0 + s, y0 + 3}, kText);
  } else if (sc == SC_MAXIMIZE) {
    RECTL box{x0, y0, x0 + s, y0 + s};
    edge(hps, box, kText, kText);
    fill(hps, RECTL{x0, y0 + s - 3, x0 + s, y0 + s}, kText);
  } else {  // restore: two boxes
    LONG t = s * 2 / 3;
    RECTL back{x0 + s - t, y0 + s - t, x0 + s, y0 + s};
    RECTL front{x0, y0, x0 + t, y0 + t};
    edge(hps, back, kText, kText);
    fill(hps, RECTL{back.xLeft, back.yTop - 2, back.xRight, back.yTop}, kText);
    fill(hps, front, kFace);
    edge(hps, front, kText, kText);
    fill(hps, RECTL{front.xLeft, front.yTop - 2, front.xRight, front.yTop}, kText);
  }
}

MRESULT minmax_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  auto* st = state_of<MinMaxState>(hwnd);
  switch (msg) {
    case WM_CREATE:
      set_state(hwnd, new MinMaxState);
      return 0;
    case WM_DESTROY:
      delete st;
      set_state(hwnd, nullptr);
      return 0;
    case WM_PAINT: {
      Painter p(hwnd);
      if (!p) return 0;
      const RECTL& r = p.bounds();
      auto cmds = commands(hwnd);
      if (cmds.empty()) return 0;
      LONG w = r.xRight / LONG(cmds.size());
      for (size_t i = 0; i < cmds.size(); ++i) {
        RECTL b{LONG(i) * w, 0, i + 1 == cmds.size() ? r.xRight : LONG(i + 1) * w, r.yTop};
        fill(p.hps(), b, kFace);
        bool down = st && st->pressed == int(i) && st->inside;
        if (down)
          sunken(p.hps(), b);
        else
          raised(p.hps(), b);
        draw_glyph(p.hps(), down ? RECTL{b.xLeft + 1, b.yBottom - 1, b.xRight + 1, b.yTop - 1} : b, cmds[i]);
      }
      return 0;
    }
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!st) return TRUE;
      st->pressed = hit(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1)));
      st->inside = st->pressed >= 0;
      if (st->pressed >= 0) WinSetCapture(HWND_DESKTOP, hwnd);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case WM_MOUSEMOVE:
      if (st && st->pressed >= 0) {
        bool in = hit(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))) == st->pressed;
        if (in != st->inside) {
          st->inside = in;
          WinInvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return TRUE;
    case WM_BUTTON1UP: {
      if (!st || st->pressed < 0) return TRUE;
      int i = st->pressed;
      bool in = hit(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))) == i;
      st->pressed = -1;
      if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      auto cmds = commands(hwnd);
      if (in && i < int(cmds.size()))
        WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_SYSCOMMAND, MPFROMSHORT(cmds[size_t(i)]),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      return TRUE;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_minmax_class(HAB hab) {
  WinRegisterClass(hab, const_cast<PSZ>(kMinMaxClass), minmax_proc, 0, kWindowWords);
}

}  // namespace pl::frm
