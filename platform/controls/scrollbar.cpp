// Scroll bars (WC_SCROLLBAR), vertical (SBS_VERT) or horizontal: an arrow
// at each end, the shaft and a thumb whose length shows the visible part
// (SBM_SETTHUMBSIZE) and whose place shows the position within the range.
//
// The scroll bar tells its owner what the user asks for with WM_VSCROLL or
// WM_HSCROLL (mp1 = its id, mp2 = MPFROM2SHORT(position, SB_* command)) and
// leaves moving to the owner (SBM_SETPOS), except while the thumb is dragged:
// then the thumb follows the pointer and SB_SLIDERTRACK reports each new
// position, SB_SLIDERPOSITION the last. Holding an arrow or the shaft repeats
// the command (first after SV_FIRSTSCROLLRATE ms, then every SV_SCROLLRATE
// ms); the release sends SB_ENDSCROLL.
#include <algorithm>
#include <memory>

#include "controls_internal.h"

namespace pl::ctl {
namespace {

constexpr USHORT kRepeatTimer = 1;
constexpr LONG kMinThumb = 8;
constexpr uint32_t kShaft = 0xE4E4E4;

enum class Part { none, arrow_lo, arrow_hi, page_lo, page_hi, thumb };

struct Bar {
  SHORT first = 0, last = 0, pos = 0;
  USHORT visible = 0, total = 0;
  Part held = Part::none;
  bool over = true;        // the pointer is still over the part held
  LONG grab = 0;           // thumb drag: pointer offset into the thumb
  bool repeating = false;  // the first repeat has come
};

// Lengths along the bar, counted from its top (vertical) or left end.
struct Geometry {
  bool vertical;
  LONG cx, cy;
  LONG len, thick, arrow, shaft_lo, shaft_hi;
  LONG thumb_lo = 0, thumb_hi = 0;  // empty when there is no thumb

  RECTL rect(LONG a, LONG b) const { return vertical ? RECTL{0, cy - b, cx, cy - a} : RECTL{a, 0, b, cy}; }
  LONG along(POINTL p) const { return vertical ? cy - 1 - p.y : p.x; }
};

bool vertical_of(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_VERT) != 0; }

Geometry geometry(HWND hwnd, const Bar& b, SHORT pos) {
  RECTL r;
  WinQueryWindowRect(hwnd, &r);
  Geometry g{};
  g.vertical = vertical_of(hwnd);
  g.cx = r.xRight;
  g.cy = r.yTop;
  g.len = g.vertical ? g.cy : g.cx;
  g.thick = g.vertical ? g.cx : g.cy;
  g.arrow = std::min(g.thick, g.len / 2);
  g.shaft_lo = g.arrow;
  g.shaft_hi = g.len - g.arrow;
  LONG shaft = g.shaft_hi - g.shaft_lo;
  LONG range = LONG(b.last) - b.first;
  if (range <= 0 || shaft < kMinThumb) return g;
  LONG t = (b.visible && b.total) ? shaft * b.visible / std::max<LONG>(b.total, b.visible) : g.thick;
  t = std::clamp<LONG>(t, kMinThumb, shaft);
  g.thumb_lo = g.shaft_lo + (shaft - t) * (LONG(pos) - b.first) / range;
  g.thumb_hi = g.thumb_lo + t;
  return g;
}

void tell(HWND hwnd, SHORT pos, USHORT cmd) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (!owner) return;
  WinSendMsg(owner, vertical_of(hwnd) ? WM_VSCROLL : WM_HSCROLL, MPFROMSHORT(id_of(hwnd)),
             MPFROM2SHORT(pos, cmd));
}

struct PartCommand {
  Part part;
  USHORT cmd;
};
constexpr PartCommand kCommands[] = {
    {Part::arrow_lo, SB_LINEUP},
    {Part::arrow_hi, SB_LINEDOWN},
    {Part::page_lo, SB_PAGEUP},
    {Part::page_hi, SB_PAGEDOWN},
};

USHORT command_of(Part p) {
  for (const auto& c : kCommands)
    if (c.part == p) return c.cmd;
  return 0;
}

Part part_at(const Geometry& g, LONG t) {
  if (t < g.shaft_lo) return Part::arrow_lo;
  if (t >= g.shaft_hi) return Part::arrow_hi;
  if (g.thumb_hi <= g.thumb_lo) return Part::none;
  if (t < g.thumb_lo) return Part::page_lo;
  if (t >= g.thumb_hi) return Part::page_hi;
  return Part::thumb;
}

SHORT clamp_pos(const Bar& b, LONG v) {
  return SHORT(std::clamp<LONG>(v, b.first, std::max(b.first, b.last)));
}

// ---- drawing ----------------------------------------------------------------------

// A small solid triangle pointing along the bar, centred in r.
void arrow(HPS hps, const RECTL& r, bool vertical, bool towards_lo, uint32_t rgb) {
  LONG w = r.xRight - r.xLeft, h = r.yTop - r.yBottom;
  LONG n = std::max<LONG>(2, std::min(w, h) / 4);  // rows of the triangle
  LONG cx = r.xLeft + w / 2, cy = r.yBottom + h / 2;
  for (LONG i = 0; i < n; ++i) {  // row i from the tip is 2i+1 pels wide
    if (vertical) {
      LONG y = towards_lo ? cy + n / 2 - i : cy - n / 2 + i;
      fill(hps, RECTL{cx - i, y, cx + i + 1, y + 1}, rgb);
    } else {
      LONG x = towards_lo ? cx - n / 2 + i : cx + n / 2 - i;
      fill(hps, RECTL{x, cy - i, x + 1, cy + i + 1}, rgb);
    }
  }
}

MRESULT paint(HWND hwnd, Bar& b) {
  Painter p(hwnd);
  if (!p) return 0;
  HPS hps = p.hps();
  Geometry g = geometry(hwnd, b, b.pos);
  bool live = enabled(hwnd) && b.last > b.first;
  fill(hps, g.rect(g.shaft_lo, g.shaft_hi), kShaft);
  auto button = [&](LONG a, LONG z, Part part, bool lo) {
    RECTL r = g.rect(a, z);
    fill(hps, r, kFace);
    if (b.held == part && b.over)
      edge(hps, r, kShadow, kShadow);
    else
      raised(hps, r);
    arrow(hps, r, g.vertical, lo, live ? kText : kDisabledText);
  };
  button(0, g.arrow, Part::arrow_lo, true);
  button(g.len - g.arrow, g.len, Part::arrow_hi, false);
  if (live && g.thumb_hi > g.thumb_lo) {
    RECTL t = g.rect(g.thumb_lo, g.thumb_hi);
    fill(hps, t, kFace);
    raised(hps, t);
  }
  return 0;
}

// ---- the pointer ------------------------------------------------------------------

void press(HWND hwnd, Bar& b, POINTL pt) {
  Geometry g = geometry(hwnd, b, b.pos);
  Part part = part_at(g, g.along(pt));
  if (part == Part::none || !enabled(hwnd)) return;
  b.held = part;
  b.over = true;
  b.repeating = false;
  WinSetCapture(HWND_DESKTOP, hwnd);
  if (part == Part::thumb) {
    b.grab = g.along(pt) - g.thumb_lo;
    return;
  }
  redraw(hwnd);
  tell(hwnd, b.pos, command_of(part));
  HAB hab = WinQueryAnchorBlock(hwnd);
  WinStartTimer(hab, hwnd, kRepeatTimer, ULONG(WinQuerySysValue(HWND_DESKTOP, SV_FIRSTSCROLLRATE)));
}

void drag(HWND hwnd, Bar& b, POINTL pt) {
  Geometry g = geometry(hwnd, b, b.pos);
  if (b.held != Part::thumb) {
    // Arrows and the shaft repeat only while the pointer stays on them.
    bool over = part_at(g, g.along(pt)) == b.held;
    if (over != b.over) {
      b.over = over;
      redraw(hwnd);
    }
    return;
  }
  LONG travel = (g.shaft_hi - g.shaft_lo) - (g.thumb_hi - g.thumb_lo);
  if (travel <= 0) return;
  LONG at = g.along(pt) - b.grab - g.shaft_lo;
  LONG range = LONG(b.last) - b.first;
  SHORT pos = clamp_pos(b, b.first + (at * range + travel / 2) / travel);
  if (pos == b.pos) return;
  b.pos = pos;
  redraw(hwnd);
  tell(hwnd, pos, SB_SLIDERTRACK);
}

void release(HWND hwnd, Bar& b) {
  if (b.held == Part::none) return;
  Part was = b.held;
  b.held = Part::none;
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer);
  WinSetCapture(HWND_DESKTOP, 0);
  redraw(hwnd);
  if (was == Part::thumb) tell(hwnd, b.pos, SB_SLIDERPOSITION);
  tell(hwnd, b.pos, SB_ENDSCROLL);
}

void repeat(HWND hwnd, Bar& b) {
  if (b.held == Part::none || b.held == Part::thumb) return;
  if (!b.repeating) {
    b.repeating = true;
    WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer,
                  ULONG(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)));
  }
  if (!b.over) return;
  // A page press stops once the thumb has reached the pointer.
  POINTL pt;
  WinQueryPointerPos(HWND_DESKTOP, &pt);
  WinMapWindowPoints(HWND_DESKTOP, hwnd, &pt, 1);
  Geometry g = geometry(hwnd, b, b.pos);
  if ((b.held == Part::page_lo || b.held == Part::page_hi) && part_at(g, g.along(pt)) != b.held) return;
  tell(hwnd, b.pos, command_of(b.held));
}

MRESULT bar_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    set_state(hwnd, new Bar);
    return FALSE;
  }
  Bar* b = state_of<Bar>(hwnd);
  if (!b) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_DESTROY:
      if (b->held != Part::none) WinSetCapture(HWND_DESKTOP, 0);
      set_state(hwnd, nullptr);
      delete b;
      return 0;
    case WM_PAINT:
      return paint(hwnd, *b);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      press(hwnd, *b, point_of(mp1));
      return TRUE;
    case WM_MOUSEMOVE:
      if (b->held != Part::none) drag(hwnd, *b, point_of(mp1));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      release(hwnd, *b);
      return TRUE;
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) == kRepeatTimer) {
        repeat(hwnd, *b);
        return 0;
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_ENABLE:
      redraw(hwnd);
      return 0;
    case SBM_SETSCROLLBAR: {
      SHORT lo = SHORT(SHORT1FROMMP(mp2)), hi = SHORT(SHORT2FROMMP(mp2));
      b->first = std::min(lo, hi);
      b->last = std::max(lo, hi);
      b->pos = clamp_pos(*b, SHORT(SHORT1FROMMP(mp1)));
      redraw(hwnd);
      return TRUE;
    }
    case SBM_SETPOS: {
      SHORT pos = clamp_pos(*b, SHORT(SHORT1FROMMP(mp1)));
      if (pos != b->pos && b->held != Part::thumb) {
        b->pos = pos;
        redraw(hwnd);
      }
      return TRUE;
    }
    case SBM_QUERYPOS:
      return MRFROMSHORT(b->pos);
    case SBM_QUERYRANGE:
      return MRFROM2SHORT(b->first, b->last);
    case SBM_SETTHUMBSIZE:
      b->visible = SHORT1FROMMP(mp1);
      b->total = SHORT2FROMMP(mp1);
      redraw(hwnd);
      return TRUE;
    case WM_QUERYDLGCODE:
      return DLGC_SCROLLBAR;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_scrollbars(HAB hab) { WinRegisterClass(hab, WC_SCROLLBAR, bar_proc, CS_PUBLIC, kWindowWords); }

}  // namespace pl::ctl
