// Static controls (WC_STATIC): text (with the DT_* alignment of its style),
// group boxes, frames and rectangles (foreground, half-tone, background) and
// icons. They never take the focus; a text with a mnemonic answers
// WM_MATCHMNEMONIC so that a dialog can move on to the control behind it.
//
// Group boxes, frames and rectangles surround other controls. Windows clip
// the siblings behind them, so these statics keep themselves behind every
// sibling they overlap: when one paints and finds such a sibling behind it,
// it goes to the bottom of the z-order first.
#include <memory>

#include "controls_internal.h"

namespace pl::ctl {
namespace {

constexpr USHORT kTextFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_MNEMONIC | DT_WORDBREAK;

struct Static {
  HPOINTER icon = 0;
};

ULONG kind_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE) & 0xFF; }

bool surrounds(ULONG kind) {
  switch (kind) {
    case SS_GROUPBOX:
    case SS_FGNDRECT:
    case SS_HALFTONERECT:
    case SS_BKGNDRECT:
    case SS_FGNDFRAME:
    case SS_HALFTONEFRAME:
    case SS_BKGNDFRAME:
      return true;
    default:
      return false;
  }
}

bool overlaps(const SWP& a, const SWP& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// True when it moved: the parent then paints the place again first.
bool stay_behind(HWND hwnd) {
  SWP me{};
  if (!WinQueryWindowPos(hwnd, &me)) return false;
  for (HWND s = WinQueryWindow(hwnd, QW_NEXT); s; s = WinQueryWindow(s, QW_NEXT)) {
    SWP o{};
    if (!WinQueryWindowPos(s, &o) || !(WinQueryWindowULong(s, QWL_STYLE) & WS_VISIBLE)) continue;
    if (overlaps(me, o)) {
      WinSetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
      return true;
    }
  }
  return false;
}

uint32_t foreground(HWND hwnd) {
  return pres_colour(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, kText, true);
}

void halftone_fill(HPS hps, const RECTL& r, uint32_t rgb) {
  for (LONG y = r.yBottom; y < r.yTop; ++y)
    for (LONG x = r.xLeft + ((y - r.yBottom) & 1); x < r.xRight; x += 2)
      fill(hps, RECTL{x, y, x + 1, y + 1}, rgb);
}

void halftone_frame(HPS hps, const RECTL& r, uint32_t rgb) {
  halftone_fill(hps, {r.xLeft, r.yTop - 1, r.xRight, r.yTop}, rgb);
  halftone_fill(hps, {r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, rgb);
  halftone_fill(hps, {r.xLeft, r.yBottom, r.xLeft + 1, r.yTop}, rgb);
  halftone_fill(hps, {r.xRight - 1, r.yBottom, r.xRight, r.yTop}, rgb);
}

void paint_text(HWND hwnd, Painter& p) {
  HPS hps = p.hps();
  RECTL r = p.bounds();
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  fill(hps, r, ground_of(hwnd));
  std::string s = text_of(hwnd);
  uint32_t fg = enabled(hwnd) ? foreground(hwnd) : kDisabledText;
  USHORT flags = USHORT(style & kTextFlags);
  if (!(flags & DT_WORDBREAK)) {
    control_text(hps, s, r, fg, flags, enabled(hwnd));
    return;
  }
  // Word-wrapped: line after line from the top while lines fit.
  LONG lh = metrics(hps).lMaxBaselineExt;
  size_t at = 0;
  RECTL line = r;
  while (at < s.size() && line.yTop - lh >= r.yBottom) {
    line.yBottom = line.yTop - lh;
    LONG used = WinDrawText(hps, LONG(s.size() - at), s.data() + at, &line, LONG(fg), 0,
                            USHORT((flags & ~(DT_VCENTER | DT_BOTTOM)) | DT_TOP));
    if (used <= 0) break;
    at += size_t(used);
    line.yTop -= lh;
  }
}

void paint_groupbox(HWND hwnd, Painter& p) {
  HPS hps = p.hps();
  RECTL r = p.bounds();
  uint32_t ground = ground_of(hwnd);
  fill(hps, r, ground);
  std::string s = text_of(hwnd);
  LONG lh = metrics(hps).lMaxBaselineExt;
  // An etched frame whose top runs through the middle of the label.
  LONG top = s.empty() ? r.yTop : r.yTop - lh / 2;
  RECTL f{r.xLeft, r.yBottom, r.xRight, top};
  edge(hps, f, kShadow, kLight);
  edge(hps, inset(f, 1, 1), kLight, kShadow);
  if (s.empty()) return;
  LONG w = text_width(hps, s.c_str(), LONG(s.size()));
  RECTL label{r.xLeft + 6, r.yTop - lh, std::min(r.xLeft + 6 + w + 4, r.xRight), r.yTop};
  fill(hps, label, ground);
  label.xLeft += 2;
  control_text(hps, s, label, foreground(hwnd), DT_MNEMONIC | DT_VCENTER, enabled(hwnd));
}

MRESULT paint(HWND hwnd, Static& st) {
  ULONG kind = kind_of(hwnd);
  // Moved: the window stays invalid and paints after its parent has.
  if (surrounds(kind) && stay_behind(hwnd)) return 0;
  Painter p(hwnd);
  if (!p) return 0;
  HPS hps = p.hps();
  const RECTL& r = p.bounds();
  uint32_t fg = foreground(hwnd), ground = ground_of(hwnd);
  switch (kind) {
    case SS_TEXT:
      paint_text(hwnd, p);
      break;
    case SS_GROUPBOX:
      paint_groupbox(hwnd, p);
      break;
    case SS_FGNDRECT:
      fill(hps, r, fg);
      break;
    case SS_HALFTONERECT:
      fill(hps, r, ground);
      halftone_fill(hps, r, fg);
      break;
    case SS_BKGNDRECT:
      fill(hps, r, ground);
      break;
    case SS_FGNDFRAME:
      fill(hps, r, ground);
      edge(hps, r, fg, fg);
      break;
    case SS_HALFTONEFRAME:
      fill(hps, r, ground);
      halftone_frame(hps, r, fg);
      break;
    case SS_BKGNDFRAME:
      fill(hps, r, ground);
      edge(hps, r, kLight, kLight);
      break;
    case SS_ICON:
    case SS_SYSICON:
    case SS_BITMAP:
      fill(hps, r, ground);
      if (st.icon) WinDrawPointer(hps, 0, 0, st.icon, enabled(hwnd) ? DP_NORMAL : DP_HALFTONED);
      break;
    default:
      fill(hps, r, ground);
      break;
  }
  return 0;
}

MRESULT static_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    set_state(hwnd, new Static);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  Static* st = state_of<Static>(hwnd);
  if (!st) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_DESTROY:
      set_state(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT:
      return paint(hwnd, *st);
    case WM_SETWINDOWPARAMS: {
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      redraw(hwnd);
      return r;
    }
    case WM_ENABLE:
    case WM_PRESPARAMCHANGED:
      redraw(hwnd);
      return 0;
    case SM_SETHANDLE: {
      HPOINTER old = st->icon;
      st->icon = HPOINTER(LONGFROMMP(mp1));
      redraw(hwnd);
      return old;
    }
    case SM_QUERYHANDLE:
      return st->icon;
    case WM_QUERYDLGCODE:
      return DLGC_STATIC;
    case WM_MATCHMNEMONIC:
      return kind_of(hwnd) == SS_TEXT && mnemonic_matches(text_of(hwnd), CHAR1FROMMP(mp1));
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_statics(HAB hab) { WinRegisterClass(hab, WC_STATIC, static_proc, CS_PUBLIC, kWindowWords); }

}  // namespace pl::ctl
