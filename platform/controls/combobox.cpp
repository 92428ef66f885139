// Combo boxes (WC_COMBOBOX): an entry field with a list. CBS_SIMPLE shows
// the list always; CBS_DROPDOWN and CBS_DROPDOWNLIST (whose entry field is
// read-only) show it when the user asks: the button beside the field, F4 or
// Alt+Down. Up and Down in the field step through the list.
//
// The combo box takes the height it is made with as its height with the
// list shown; with the list away it is as high as its field, its top edge
// staying where it is. Its window text is the field's. Choosing an item of
// the list puts its text in the field (CBN_EFCHANGE) and reports
// CBN_LBSELECT; a click on an item, Enter or Esc puts the list away.
#include <algorithm>
#include <memory>

#include "controls_internal.h"

namespace pl::ctl {
namespace {

constexpr LONG kFieldBorder = 2;  // sunken border round the field
constexpr LONG kFieldGap = 1;     // between the border and the entry field
constexpr USHORT kFirstLm = LM_QUERYITEMCOUNT, kLastLm = LM_QUERYITEMHEIGHT;
constexpr USHORT kFirstEm = EM_QUERYCHANGED, kLastEm = EM_QUERYTEXTLIMIT;

struct Combo {
  HWND edit = 0, list = 0;
  LONG full = 0;  // height with the list shown
  bool dropped = false;
  bool pressed = false;  // the button is held
  bool quiet = false;    // selection changes made by the combo itself
};

ULONG kind_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE) & (CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST);
}
bool drops(HWND hwnd) { return kind_of(hwnd) != CBS_SIMPLE; }

LONG field_height(HWND hwnd) { return line_height(hwnd) + 2 * (kFieldBorder + kFieldGap); }

struct Layout {
  RECTL field, button, edit, list;
};

Layout layout_of(HWND hwnd) {
  RECTL r;
  WinQueryWindowRect(hwnd, &r);
  Layout g{};
  LONG fh = std::min(field_height(hwnd), r.yTop);
  g.field = RECTL{0, r.yTop - fh, r.xRight, r.yTop};
  RECTL in = inset(g.field, kFieldBorder, kFieldBorder);
  LONG bw =
      drops(hwnd) ? std::min<LONG>(WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL), in.xRight - in.xLeft) : 0;
  g.button = RECTL{in.xRight - bw, in.yBottom, in.xRight, in.yTop};
  g.edit =
      RECTL{in.xLeft + kFieldGap, in.yBottom + kFieldGap, in.xRight - bw - kFieldGap, in.yTop - kFieldGap};
  g.list = RECTL{0, 0, r.xRight, g.field.yBottom};
  return g;
}

void place(HWND child, const RECTL& r) {
  WinSetWindowPos(child, 0, SHORT(r.xLeft), SHORT(r.yBottom), SHORT(std::max<LONG>(r.xRight - r.xLeft, 0)),
                  SHORT(std::max<LONG>(r.yTop - r.yBottom, 0)), SWP_MOVE | SWP_SIZE);
}

// Resizes the combo box to `h`, its top edge staying put.
void set_height(HWND hwnd, LONG h, bool to_front) {
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  LONG top = swp.y + swp.cy;
  USHORT fs = SWP_MOVE | SWP_SIZE | (to_front ? SWP_ZORDER : 0);
  WinSetWindowPos(hwnd, HWND_TOP, swp.x, SHORT(top - h), swp.cx, SHORT(h), fs);
}

bool focus_inside(HWND hwnd) {
  HWND f = WinQueryFocus(HWND_DESKTOP);
  return f == hwnd || WinIsChild(f, hwnd);
}

void show_list(HWND hwnd, Combo& c, bool show) {
  if (!drops(hwnd) || c.dropped == show) return;
  c.dropped = show;
  if (show) {
    // The list opens on the item the field holds.
    std::string t = text_of(c.edit);
    SHORT i = SHORT(SHORT1FROMMR(
        WinSendMsg(c.list, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(t.c_str()))));
    c.quiet = true;
    if (i >= 0) WinSendMsg(c.list, LM_SELECTITEM, MPFROMSHORT(i), TRUE);
    c.quiet = false;
    set_height(hwnd, std::max(c.full, field_height(hwnd)), true);
    WinShowWindow(c.list, TRUE);
    notify(hwnd, CBN_SHOWLIST, MPFROMHWND(hwnd));
  } else {
    WinShowWindow(c.list, FALSE);
    set_height(hwnd, field_height(hwnd), false);
  }
  redraw(hwnd);
}

// Up and Down in the field: the item before or after the selected one.
void step(HWND hwnd, Combo& c, int d) {
  SHORT n = SHORT(SHORT1FROMMR(WinSendMsg(c.list, LM_QUERYITEMCOUNT, 0, 0)));
  if (n <= 0) return;
  SHORT cur = SHORT(SHORT1FROMMR(WinSendMsg(c.list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
  SHORT next = SHORT(std::clamp(cur < 0 ? 0 : cur + d, 0, n - 1));
  if (next != cur) WinSendMsg(c.list, LM_SELECTITEM, MPFROMSHORT(next), TRUE);
  (void)hwnd;
}

bool on_key(HWND hwnd, Combo& c, const Key& k) {
  if (k.up() || !(k.flags & KC_VIRTUALKEY)) return false;
  if (k.vk == VK_F4 || (k.alt() && k.vk == VK_DOWN)) {
    show_list(hwnd, c, !c.dropped);
    return true;
  }
  if (k.alt()) return false;
  switch (k.vk) {
    case VK_UP:
      step(hwnd, c, -1);
      return true;
    case VK_DOWN:
      step(hwnd, c, 1);
      return true;
    case VK_ESC:
    case VK_NEWLINE:
    case VK_ENTER:
      if (!c.dropped) return false;
      show_list(hwnd, c, false);
      WinSetFocus(HWND_DESKTOP, c.edit);
      return true;
    default:
      return false;
  }
}

void from_child(HWND hwnd, Combo& c, USHORT id, USHORT code) {
  if (id == CBID_EDIT) {
    if (code == EN_CHANGE) notify(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd));
    if (code == EN_SCROLL) notify(hwnd, CBN_EFSCROLL, MPFROMHWND(hwnd));
    if (code == EN_KILLFOCUS && !focus_inside(hwnd)) show_list(hwnd, c, false);
    return;
  }
  if (id != CBID_LIST) return;
  switch (code) {
    case LN_SELECT: {
      if (c.quiet) return;
      SHORT i = SHORT(SHORT1FROMMR(WinSendMsg(c.list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
      if (i < 0) return;
      char buf[LIST_MAXTEXT + 1] = {};
      WinSendMsg(c.list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
      WinSetWindowText(c.edit, buf);
      notify(hwnd, CBN_LBSELECT, MPFROMHWND(hwnd));
      return;
    }
    case LN_ENTER:
      notify(hwnd, CBN_ENTER, MPFROMHWND(hwnd));
      [[fallthrough]];
    case kLnPicked:
      if (c.dropped) {
        show_list(hwnd, c, false);
        WinSetFocus(HWND_DESKTOP, c.edit);
      }
      return;
    case LN_KILLFOCUS:
      if (!focus_inside(hwnd)) show_list(hwnd, c, false);
      return;
    case LN_SCROLL:
      notify(hwnd, CBN_LBSCROLL, MPFROMHWND(hwnd));
      return;
    default:
      return;
  }
}

MRESULT paint(HWND hwnd, const Combo& c) {
  Painter p(hwnd);
  if (!p) return 0;
  HPS hps = p.hps();
  Layout g = layout_of(hwnd);
  sunken(hps, g.field);
  fill(hps, inset(g.field, kFieldBorder, kFieldBorder), kFieldGround);
  if (!drops(hwnd)) return 0;
  fill(hps, g.button, kFace);
  if (c.pressed)
    edge(hps, g.button, kShadow, kShadow);
  else
    raised(hps, g.button);
  // A small triangle pointing down.
  LONG w = g.button.xRight - g.button.xLeft, h = g.button.yTop - g.button.yBottom;
  LONG n = std::max<LONG>(2, std::min(w, h) / 4);
  LONG cx = g.button.xLeft + w / 2 + (c.pressed ? 1 : 0), cy = g.button.yBottom + h / 2 - (c.pressed ? 1 : 0);
  uint32_t ink = enabled(hwnd) ? kText : kDisabledText;
  for (LONG i = 0; i < n; ++i) {
    LONG y = cy - n / 2 + i;
    fill(hps, RECTL{cx - i, y, cx + i + 1, y + 1}, ink);
  }
  return 0;
}

MRESULT create(HWND hwnd, MPARAM mp2) {
  auto* cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  if (!cs) return TRUE;
  auto c = std::make_unique<Combo>();
  c->full = cs->cy;
  Combo* raw = c.release();
  set_state(hwnd, raw);
  ULONG kind = cs->flStyle & (CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST);
  ULONG es = WS_VISIBLE | ES_AUTOSCROLL | (kind == CBS_DROPDOWNLIST ? ES_READONLY : 0);
  raw->edit = WinCreateWindow(hwnd, WC_ENTRYFIELD, cs->pszText, es, 0, 0, 0, 0, hwnd, HWND_TOP, CBID_EDIT,
                              nullptr, nullptr);
  ULONG ls = kind == CBS_SIMPLE ? WS_VISIBLE : 0;
  raw->list = WinCreateWindow(hwnd, WC_LISTBOX, const_cast<PSZ>(""), ls, 0, 0, 0, 0, hwnd, HWND_TOP,
                              CBID_LIST, nullptr, nullptr);
  if (!raw->edit || !raw->list) return TRUE;
  if (kind != CBS_SIMPLE) {
    LONG fh = field_height(hwnd);
    WinSetWindowPos(hwnd, 0, cs->x, SHORT(cs->y + cs->cy - fh), cs->cx, SHORT(fh), SWP_MOVE | SWP_SIZE);
  }
  return FALSE;
}

MRESULT combo_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) return create(hwnd, mp2);
  Combo* c = state_of<Combo>(hwnd);
  if (!c) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  if (msg >= kFirstLm && msg <= kLastLm) return WinSendMsg(c->list, msg, mp1, mp2);
  if (msg >= kFirstEm && msg <= kLastEm) return WinSendMsg(c->edit, msg, mp1, mp2);
  switch (msg) {
    case WM_DESTROY:
      if (c->pressed) WinSetCapture(HWND_DESKTOP, 0);
      set_state(hwnd, nullptr);
      delete c;
      return 0;
    case WM_SIZE: {
      Layout g = layout_of(hwnd);
      place(c->edit, g.edit);
      place(c->list, g.list);
      return 0;
    }
    case WM_PAINT:
      return paint(hwnd, *c);
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
      return WinSendMsg(c->edit, msg, mp1, mp2);
    case WM_CONTROL:
      from_child(hwnd, *c, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      return 0;
    case WM_CHAR:
      if (on_key(hwnd, *c, key_of(mp1, mp2))) return TRUE;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!enabled(hwnd)) return TRUE;
      Layout g = layout_of(hwnd);
      POINTL pt = point_of(mp1);
      WinSetFocus(HWND_DESKTOP, c->edit);
      if (!(c = state_of<Combo>(hwnd))) return TRUE;
      if (drops(hwnd) && pt.x >= g.button.xLeft && pt.x < g.button.xRight && pt.y >= g.button.yBottom &&
          pt.y < g.button.yTop) {
        c->pressed = true;
        WinSetCapture(HWND_DESKTOP, hwnd);
        show_list(hwnd, *c, !c->dropped);
      }
      return TRUE;
    }
    case WM_BUTTON1UP:
      if (c->pressed) {
        c->pressed = false;
        WinSetCapture(HWND_DESKTOP, 0);
        redraw(hwnd);
      }
      return TRUE;
    case WM_SETFOCUS:
      if (mp2) WinSetFocus(HWND_DESKTOP, c->edit);
      return 0;
    case WM_ENABLE:
      WinEnableWindow(c->edit, mp1 != 0);
      WinEnableWindow(c->list, mp1 != 0);
      redraw(hwnd);
      return 0;
    case WM_PRESPARAMCHANGED:
      WinSendMsg(c->edit, msg, mp1, mp2);
      WinSendMsg(c->list, msg, mp1, mp2);
      redraw(hwnd);
      return 0;
    case CBM_SHOWLIST:
      show_list(hwnd, *c, mp1 != 0);
      return TRUE;
    case CBM_ISLISTSHOWING:
      return drops(hwnd) ? c->dropped : TRUE;
    case CBM_HILITE: {
      bool old = c->pressed;
      c->pressed = mp1 != 0;
      redraw(hwnd);
      return old;
    }
    case WM_QUERYDLGCODE:
      return DLGC_COMBOBOX;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_comboboxes(HAB hab) {
  WinRegisterClass(hab, WC_COMBOBOX, combo_proc, CS_PUBLIC | CS_CLIPCHILDREN, kWindowWords);
}

}  // namespace pl::ctl
