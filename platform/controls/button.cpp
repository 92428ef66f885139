// Buttons (WC_BUTTON): push buttons, check boxes, radio buttons and their
// automatic forms.
//
// A press with button 1 or the space bar shows the button pressed; the
// release over the button (or of the space bar) is the click. A push button
// then posts WM_COMMAND (WM_HELP with BS_HELP, WM_SYSCOMMAND with
// BS_SYSCOMMAND) to its owner, mp1 = its id, mp2 = MPFROM2SHORT(
// CMDSRC_PUSHBUTTON, TRUE when by the pointer). The other kinds send
// WM_CONTROL BN_CLICKED, after an automatic kind has changed its state: an
// auto check box toggles, an auto radio button checks itself and clears the
// other radio buttons of its group.
#include <algorithm>
#include <memory>

#include "controls_internal.h"

namespace pl::ctl {
namespace {

constexpr LONG kMark = 13;       // side of the check box square and radio circle
constexpr LONG kMarkGap = 4;     // from the mark to the text
constexpr LONG kFocusInset = 4;  // push buttons: focus rectangle inside the edge

enum class Kind { push, check, radio };

struct Button {
  USHORT check = 0;     // 0, 1 or 2 (indeterminate)
  bool hilite = false;  // shown pressed
  bool tracking = false;
  bool space = false;  // the space bar is down on it
  bool focus = false;
  bool is_default = false;
};

ULONG style_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
ULONG primary(HWND hwnd) { return style_of(hwnd) & BS_PRIMARYSTYLES; }

Kind kind_of(ULONG prim) {
  switch (prim) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return Kind::check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return Kind::radio;
    default:
      return Kind::push;
  }
}

bool is_radio(HWND hwnd) {
  char cls[8] = {};
  WinQueryClassName(hwnd, sizeof cls, cls);
  if (std::string(cls) != WC_BUTTON) return false;
  return kind_of(primary(hwnd)) == Kind::radio;
}

void set_check(HWND hwnd, Button& b, USHORT v) {
  if (b.check == v) return;
  b.check = v;
  redraw(hwnd);
}

void click(HWND hwnd, Button& b, bool by_pointer) {
  ULONG style = style_of(hwnd);
  ULONG prim = style & BS_PRIMARYSTYLES;
  switch (kind_of(prim)) {
    case Kind::push: {
      HWND owner = WinQueryWindow(hwnd, QW_OWNER);
      USHORT msg = (style & BS_HELP) ? WM_HELP : (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
      // Posted: the owner may destroy the button (end a dialog) in answer.
      if (owner)
        WinPostMsg(owner, msg, MPFROMSHORT(id_of(hwnd)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, by_pointer));
      return;
    }
    case Kind::check:
      if (prim == BS_AUTOCHECKBOX) set_check(hwnd, b, b.check ? 0 : 1);
      if (prim == BS_AUTO3STATE) set_check(hwnd, b, USHORT((b.check + 1) % 3));
      break;
    case Kind::radio:
      if (prim == BS_AUTORADIOBUTTON) {
        for (HWND other : group_of(hwnd))
          if (other != hwnd && is_radio(other)) WinSendMsg(other, BM_SETCHECK, MPFROMSHORT(0), 0);
        set_check(hwnd, b, 1);
      }
      break;
  }
  notify(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
}

void set_hilite(HWND hwnd, Button& b, bool on) {
  if (b.hilite == on) return;
  b.hilite = on;
  redraw(hwnd);
}

// ---- drawing --------------------------------------------------------------------

constexpr USHORT kTextFlags = DT_MNEMONIC | DT_VCENTER;

void paint_push(HWND hwnd, const Button& b, Painter& p) {
  HPS hps = p.hps();
  RECTL r = p.bounds();
  fill(hps, r, ground_of(hwnd));
  if (b.is_default || (style_of(hwnd) & BS_DEFAULT)) {
    edge(hps, r, kText, kText);  // the default button has a dark outline
    r = inset(r, 1, 1);
  }
  if (!(style_of(hwnd) & BS_NOBORDER)) {
    if (b.hilite) {
      edge(hps, r, kShadow, kShadow);
      fill(hps, inset(r, 1, 1), kFace);
    } else {
      raised(hps, r);
      fill(hps, inset(r, 2, 2), kFace);
    }
  }
  RECTL t = r;
  if (b.hilite) {  // the face moves with the press
    t.xLeft += 1;
    t.yBottom -= 1;
    t.xRight += 1;
    t.yTop -= 1;
  }
  control_text(hps, text_of(hwnd), t, kText, USHORT(kTextFlags | DT_CENTER), enabled(hwnd));
  if (b.focus) focus_rect(hps, inset(r, kFocusInset, kFocusInset));
}

// A check box square or, for radio buttons, a circle, with its mark.
void paint_mark(HPS hps, const RECTL& m, Kind kind, const Button& b, bool on) {
  uint32_t inside = (b.hilite || !on) ? kFace : kFieldGround;
  if (kind == Kind::check) {
    sunken(hps, m);
    fill(hps, inset(m, 2, 2), inside);
    if (b.check == 1) {
      // A tick: two strokes, 2 pels thick.
      LONG x0 = m.xLeft + 3, y0 = m.yBottom + 6;
      POINTL pts[] = {{x0, y0}, {x0 + 2, y0 - 2}, {x0 + 6, y0 + 2}};
      GpiSetColor(hps, LONG(on ? kText : kDisabledText));
      for (LONG d = 0; d < 2; ++d) {
        POINTL a{pts[0].x, pts[0].y + d}, c{pts[1].x, pts[1].y + d}, e{pts[2].x, pts[2].y + d};
        GpiMove(hps, &a);
        GpiLine(hps, &c);
        GpiLine(hps, &e);
      }
    } else if (b.check == 2) {
      fill(hps, inset(m, 4, 4), kShadow);
    }
    return;
  }
  // Radio: a sunken ring (two bands, dark at the upper left, light at the
  // lower right) round a filled inside, a dot when checked.
  double cx = (m.xLeft + m.xRight - 1) / 2.0, cy = (m.yBottom + m.yTop - 1) / 2.0;
  double rad = (m.xRight - m.xLeft) / 2.0;
  auto sq = [](double v) { return v * v; };
  for (LONG y = m.yBottom; y < m.yTop; ++y) {
    for (LONG x = m.xLeft; x < m.xRight; ++x) {
      double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
      bool upper_left = dx - dy < 0;  // y grows upwards
      uint32_t c;
      if (d2 > sq(rad))
        continue;
      else if (d2 > sq(rad - 1.2))
        c = upper_left ? kShadow : kLight;
      else if (d2 > sq(rad - 2.2))
        c = upper_left ? kDarkShadow : kFace;
      else if (b.check && d2 <= sq(2.6))
        c = on ? kText : kDisabledText;
      else
        c = inside;
      fill(hps, RECTL{x, y, x + 1, y + 1}, c);
    }
  }
}

void paint_mark_button(HWND hwnd, const Button& b, Painter& p, Kind kind) {
  HPS hps = p.hps();
  const RECTL& r = p.bounds();
  fill(hps, r, ground_of(hwnd));
  LONG mid = (r.yBottom + r.yTop) / 2;
  RECTL m{r.xLeft, mid - kMark / 2, r.xLeft + kMark, mid - kMark / 2 + kMark};
  paint_mark(hps, m, kind, b, enabled(hwnd));
  RECTL t{m.xRight + kMarkGap, r.yBottom, r.xRight, r.yTop};
  std::string s = text_of(hwnd);
  control_text(hps, s, t, kText, kTextFlags, enabled(hwnd));
  if (b.focus) {
    RECTL ext = t;
    WinDrawText(hps, LONG(s.size()), s.data(), &ext, 0, 0, USHORT(DT_QUERYEXTENT | kTextFlags));
    RECTL f{t.xLeft - 2, ext.yBottom - 1, std::min(ext.xRight + 2, r.xRight), ext.yTop + 1};
    f.yBottom = std::max(f.yBottom, r.yBottom);
    f.yTop = std::min(f.yTop, r.yTop);
    focus_rect(hps, f);
  }
}

MRESULT paint(HWND hwnd, const Button& b) {
  Painter p(hwnd);
  if (!p) return 0;
  Kind k = kind_of(primary(hwnd));
  if (k == Kind::push)
    paint_push(hwnd, b, p);
  else
    paint_mark_button(hwnd, b, p, k);
  return 0;
}

bool inside(HWND hwnd, POINTL pt) {
  RECTL r;
  WinQueryWindowRect(hwnd, &r);
  return pt.x >= r.xLeft && pt.x < r.xRight && pt.y >= r.yBottom && pt.y < r.yTop;
}

USHORT dlg_code(HWND hwnd, const Button& b) {
  switch (kind_of(primary(hwnd))) {
    case Kind::push:
      return USHORT(DLGC_BUTTON | DLGC_PUSHBUTTON |
                    ((b.is_default || (style_of(hwnd) & BS_DEFAULT)) ? DLGC_DEFAULT : 0));
    case Kind::check:
      return DLGC_BUTTON | DLGC_CHECKBOX;
    case Kind::radio:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
  }
  return DLGC_BUTTON;
}

MRESULT button_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    set_state(hwnd, new Button);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  Button* b = state_of<Button>(hwnd);
  if (!b) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_DESTROY:
      if (b->tracking) WinSetCapture(HWND_DESKTOP, 0);
      set_state(hwnd, nullptr);
      delete b;
      return 0;
    case WM_PAINT:
      return paint(hwnd, *b);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!enabled(hwnd)) return TRUE;
      if (!(style_of(hwnd) & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, hwnd);
      b = state_of<Button>(hwnd);  // the focus change may have run anything
      if (!b) return TRUE;
      b->tracking = true;
      WinSetCapture(HWND_DESKTOP, hwnd);
      set_hilite(hwnd, *b, true);
      return TRUE;
    case WM_MOUSEMOVE:
      if (b->tracking) set_hilite(hwnd, *b, inside(hwnd, point_of(mp1)));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      if (!b->tracking) return TRUE;
      b->tracking = false;
      WinSetCapture(HWND_DESKTOP, 0);
      set_hilite(hwnd, *b, false);
      if (inside(hwnd, point_of(mp1))) click(hwnd, *b, true);
      return TRUE;
    case WM_CHAR: {
      Key k = key_of(mp1, mp2);
      bool space = k.is_vk(VK_SPACE) || ((k.flags & KC_CHAR) && k.ch == ' ');
      if (!space || k.alt() || k.ctrl() || !enabled(hwnd)) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      if (!k.up()) {
        b->space = true;
        set_hilite(hwnd, *b, true);
      } else if (b->space) {
        b->space = false;
        set_hilite(hwnd, *b, false);
        click(hwnd, *b, false);
      }
      return TRUE;
    }
    case WM_SETFOCUS:
      b->focus = mp2 != 0;
      if (!b->focus && (b->space || b->hilite) && !b->tracking) {
        b->space = false;
        set_hilite(hwnd, *b, false);
      }
      redraw(hwnd);
      return 0;
    case WM_ENABLE:
    case WM_PRESPARAMCHANGED:
      redraw(hwnd);
      return 0;
    case WM_SETWINDOWPARAMS: {
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      redraw(hwnd);
      return r;
    }
    case BM_CLICK:
      click(hwnd, *b, mp1 != 0);
      return TRUE;
    case BM_QUERYCHECK:
      return b->check;
    case BM_SETCHECK: {
      USHORT old = b->check;
      USHORT v = SHORT1FROMMP(mp1);
      set_check(hwnd, *b, v > 2 ? 1 : v);
      return old;
    }
    case BM_QUERYCHECKINDEX: {
      SHORT i = 0;
      for (HWND h : group_of(hwnd)) {
        if (!is_radio(h)) continue;
        if (WinSendMsg(h, BM_QUERYCHECK, 0, 0)) return MRESULT(USHORT(i));
        ++i;
      }
      return MRESULT(USHORT(SHORT(-1)));
    }
    case BM_QUERYHILITE:
      return b->hilite;
    case BM_SETHILITE: {
      bool old = b->hilite;
      set_hilite(hwnd, *b, mp1 != 0);
      return old;
    }
    case BM_SETDEFAULT:
      b->is_default = mp1 != 0;
      redraw(hwnd);
      return TRUE;
    case WM_QUERYDLGCODE:
      return dlg_code(hwnd, *b);
    case WM_MATCHMNEMONIC:
      return mnemonic_matches(text_of(hwnd), CHAR1FROMMP(mp1));
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_buttons(HAB hab) { WinRegisterClass(hab, WC_BUTTON, button_proc, CS_PUBLIC, kWindowWords); }

}  // namespace pl::ctl
