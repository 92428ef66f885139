// List boxes (WC_LISTBOX): a column of text items, each with a handle of
// its own, single or multiple (LS_MULTIPLESEL) selection, a vertical scroll
// bar and, with LS_HORZSCROLL, a horizontal one.
//
// The user selects with the pointer or the keyboard. Single selection: a
// click, or moving the cursor with the arrow keys, Page Up/Down, Home, End
// or an item's first letter, selects that item alone. Multiple selection: a
// click or the space bar toggles an item; the keys move the cursor only.
// Extended selection (LS_EXTENDEDSEL, a multiple selection) clicks as the
// desktop's lists do: a click selects the item alone and makes it the anchor
// (a selected item stays selected, the others are deselected), Ctrl+click
// toggles one item and makes it the anchor, Shift+click selects the run from
// the anchor to the item alone, Ctrl+Shift+click adds that run; dragging
// with the button down after a click or Shift+click stretches the run. Its
// keys are those of multiple selection, the space bar setting the anchor.
// Enter or a double click on an item reports LN_ENTER. Every change of the
// selection reports LN_SELECT, whether the user or LM_SELECTITEM made it;
// gaining and losing the focus report LN_SETFOCUS and LN_KILLFOCUS.
//
// Colours: PP_FOREGROUNDCOLOR[INDEX] and PP_BACKGROUNDCOLOR[INDEX] for
// items, PP_HILITEFOREGROUNDCOLOR[INDEX] and PP_HILITEBACKGROUNDCOLOR[INDEX]
// for selected items, of the list box itself. The font is the window's
// (PP_FONTNAMESIZE). The item height starts as the font's line height plus
// kItemGap and is changed with LM_SETITEMHEIGHT.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controls_internal.h"
#include "gpi/font.h"

namespace pl::ctl {
namespace {

constexpr LONG kBorder = 2;         // sunken border
constexpr LONG kTextIndent = 3;     // from the item's left edge to its text
constexpr LONG kItemGap = 2;        // default item height: line height + this
constexpr USHORT kVertId = 0xFFF0;  // ids of the list box's own scroll bars
constexpr USHORT kHorzId = 0xFFF1;
constexpr LONG kMaxItemHeight = 255;

struct Item {
  std::string text;
  MPARAM handle = 0;
  bool selected = false;
  LONG width = 0;  // of the text, in pels
};

struct List {
  std::vector<Item> items;
  int top = 0;      // first item shown
  int cursor = -1;  // the item the keyboard is on
  int anchor = -1;  // extended selection: where Shift+click runs from
  LONG item_height = 16;
  LONG hscroll = 0;  // pels scrolled to the left
  LONG widest = 0;
  bool widest_dirty = false;
  bool focus = false;
  bool tracking = false;  // button 1 held (single selection: the selection follows)
  bool adding = false;    // extended selection: the run being dragged keeps the others
  bool in_combo = false;
  HWND vbar = 0, hbar = 0;
  const gpi::Font* font = nullptr;
};

bool multiple(HWND hwnd) {
  return (WinQueryWindowULong(hwnd, QWL_STYLE) & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) != 0;
}
bool extended(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & LS_EXTENDEDSEL) != 0; }
bool horizontal(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & LS_HORZSCROLL) != 0; }
int count(const List& l) { return int(l.items.size()); }
bool valid(const List& l, int i) { return i >= 0 && i < count(l); }

LONG measure(const List& l, const std::string& s) {
  return l.font ? l.font->text_width(s.data(), int32_t(s.size())) : LONG(s.size()) * 8;
}

LONG widest(List& l) {
  if (l.widest_dirty) {
    l.widest = 0;
    for (const Item& it : l.items) l.widest = std::max(l.widest, it.width);
    l.widest_dirty = false;
  }
  return l.widest;
}

// ---- geometry -----------------------------------------------------------------------

struct Layout {
  RECTL all, area, vbar, hbar;
};

Layout layout_of(HWND hwnd) {
  Layout g{};
  WinQueryWindowRect(hwnd, &g.all);
  RECTL in = inset(g.all, kBorder, kBorder);
  LONG vw = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  LONG hh = horizontal(hwnd) ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0;
  vw = std::min(vw, std::max<LONG>(in.xRight - in.xLeft, 0));
  hh = std::min(hh, std::max<LONG>(in.yTop - in.yBottom, 0));
  g.vbar = RECTL{in.xRight - vw, in.yBottom + hh, in.xRight, in.yTop};
  g.hbar = RECTL{in.xLeft, in.yBottom, in.xRight - vw, in.yBottom + hh};
  g.area = RECTL{in.xLeft, in.yBottom + hh, in.xRight - vw, in.yTop};
  return g;
}

int rows(HWND hwnd, const List& l) {  // items that show whole
  Layout g = layout_of(hwnd);
  return std::max<int>(1, int((g.area.yTop - g.area.yBottom) / std::max<LONG>(l.item_height, 1)));
}

int max_top(HWND hwnd, const List& l) { return std::max(0, count(l) - rows(hwnd, l)); }

LONG max_hscroll(HWND hwnd, List& l) {
  Layout g = layout_of(hwnd);
  return std::max<LONG>(0, widest(l) + 2 * kTextIndent - (g.area.xRight - g.area.xLeft));
}

// Brings the scroll bars in line with what is shown.
void sync_bars(HWND hwnd, List& l) {
  l.top = std::clamp(l.top, 0, max_top(hwnd, l));
  l.hscroll = std::clamp<LONG>(l.hscroll, 0, max_hscroll(hwnd, l));
  if (l.vbar) {
    WinSendMsg(l.vbar, SBM_SETSCROLLBAR, MPFROMSHORT(l.top), MPFROM2SHORT(0, max_top(hwnd, l)));
    WinSendMsg(l.vbar, SBM_SETTHUMBSIZE, MPFROM2SHORT(rows(hwnd, l), std::max(count(l), 1)), 0);
  }
  if (l.hbar) {
    Layout g = layout_of(hwnd);
    LONG shown = g.area.xRight - g.area.xLeft;
    LONG total = widest(l) + 2 * kTextIndent;
    WinSendMsg(l.hbar, SBM_SETSCROLLBAR, MPFROMSHORT(SHORT(l.hscroll)),
               MPFROM2SHORT(0, SHORT(std::min<LONG>(max_hscroll(hwnd, l), 0x7FFF))));
    WinSendMsg(l.hbar, SBM_SETTHUMBSIZE,
               MPFROM2SHORT(SHORT(std::min<LONG>(shown, 0x7FFF)),
                            SHORT(std::min<LONG>(std::max(total, shown), 0x7FFF))),
               0);
  }
}

void place_bars(HWND hwnd, List& l) {
  Layout g = layout_of(hwnd);
  auto put = [](HWND bar, const RECTL& r) {
    if (bar)
      WinSetWindowPos(bar, 0, SHORT(r.xLeft), SHORT(r.yBottom), SHORT(r.xRight - r.xLeft),
                      SHORT(r.yTop - r.yBottom), SWP_MOVE | SWP_SIZE);
  };
  put(l.vbar, g.vbar);
  put(l.hbar, g.hbar);
  sync_bars(hwnd, l);
}

void changed(HWND hwnd, List& l) {
  sync_bars(hwnd, l);
  redraw(hwnd);
}

void show_item(HWND hwnd, List& l, int i) {
  if (!valid(l, i)) return;
  if (i < l.top) l.top = i;
  int r = rows(hwnd, l);
  if (i >= l.top + r) l.top = i - r + 1;
  changed(hwnd, l);
}

int item_at(HWND hwnd, const List& l, POINTL p) {
  Layout g = layout_of(hwnd);
  if (p.x < g.area.xLeft || p.x >= g.area.xRight || p.y >= g.area.yTop || p.y < g.area.yBottom) return -1;
  int i = l.top + int((g.area.yTop - 1 - p.y) / std::max<LONG>(l.item_height, 1));
  return valid(l, i) ? i : -1;
}

// ---- selection ----------------------------------------------------------------------

// Sets one item's state; in single selection selecting an item clears the
// others. True when anything changed.
bool select(HWND hwnd, List& l, int i, bool on) {
  bool any = false;
  if (on && !multiple(hwnd))
    for (int j = 0; j < count(l); ++j)
      if (j != i && l.items[size_t(j)].selected) {
        l.items[size_t(j)].selected = false;
        any = true;
      }
  if (valid(l, i) && l.items[size_t(i)].selected != on) {
    l.items[size_t(i)].selected = on;
    any = true;
  }
  if (any) redraw(hwnd);
  return any;
}

bool deselect_all(HWND hwnd, List& l) {
  bool any = false;
  for (Item& it : l.items) {
    any = any || it.selected;
    it.selected = false;
  }
  if (any) redraw(hwnd);
  return any;
}

void tell_select(HWND hwnd) { notify(hwnd, LN_SELECT, MPFROMHWND(hwnd)); }

// Extended selection: the items from `from` to `to` selected; the others
// deselected unless `keep`. True when anything changed.
bool select_run(HWND hwnd, List& l, int from, int to, bool keep) {
  int lo = std::min(from, to), hi = std::max(from, to);
  bool any = false;
  for (int j = 0; j < count(l); ++j) {
    bool on = (j >= lo && j <= hi) || (keep && l.items[size_t(j)].selected);
    if (l.items[size_t(j)].selected != on) {
      l.items[size_t(j)].selected = on;
      any = true;
    }
  }
  if (any) redraw(hwnd);
  return any;
}

// The cursor moves to i; single selection selects it with it.
void move_cursor(HWND hwnd, List& l, int i) {
  if (!count(l)) return;
  i = std::clamp(i, 0, count(l) - 1);
  l.cursor = i;
  show_item(hwnd, l, i);
  redraw(hwnd);
  if (!multiple(hwnd) && select(hwnd, l, i, true)) tell_select(hwnd);
}

int search(const List& l, USHORT flags, int start, const char* s) {
  int n = count(l);
  if (!n) return LIT_NONE;
  std::string want = s;
  auto fold = [&](std::string t) {
    if (!(flags & LSS_CASESENSITIVE))
      for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  want = fold(want);
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    std::string t = fold(l.items[size_t(i)].text);
    bool hit = (flags & LSS_SUBSTRING) ? t.find(want) != std::string::npos
               : (flags & LSS_PREFIX)  ? t.compare(0, want.size(), want) == 0
                                       : t == want;
    if (hit) return i;
  }
  return LIT_NONE;
}

// ---- the keyboard ------------------------------------------------------------------

struct Move {
  USHORT vk;
  int (*to)(int cursor, int page, int n);
};
constexpr Move kMoves[] = {
    {VK_UP, [](int c, int, int) { return c < 0 ? 0 : c - 1; }},
    {VK_DOWN, [](int c, int, int) { return c + 1; }},
    {VK_PAGEUP, [](int c, int p, int) { return std::max(c, 0) - std::max(p - 1, 1); }},
    {VK_PAGEDOWN, [](int c, int p, int) { return std::max(c, 0) + std::max(p - 1, 1); }},
    {VK_HOME, [](int, int, int) { return 0; }},
    {VK_END, [](int, int, int n) { return n - 1; }},
};

void hscroll_by(HWND hwnd, List& l, LONG d) {
  if (!l.hbar) return;
  l.hscroll += d;
  changed(hwnd, l);
}

bool on_key(HWND hwnd, List& l, const Key& k) {
  if (k.up() || k.alt()) return false;
  if (k.flags & KC_VIRTUALKEY) {
    for (const Move& m : kMoves) {
      if (k.vk != m.vk) continue;
      move_cursor(hwnd, l, m.to(l.cursor, rows(hwnd, l), count(l)));
      return true;
    }
    LONG step = l.font ? l.font->ave_char_width() : 8;
    switch (k.vk) {
      case VK_LEFT:
        hscroll_by(hwnd, l, -step);
        return true;
      case VK_RIGHT:
        hscroll_by(hwnd, l, step);
        return true;
      case VK_NEWLINE:
      case VK_ENTER:
        notify(hwnd, LN_ENTER, MPFROMHWND(hwnd));
        return true;
      case VK_SPACE:
        if (!valid(l, l.cursor)) move_cursor(hwnd, l, 0);
        if (!valid(l, l.cursor)) return true;
        l.anchor = l.cursor;
        if (multiple(hwnd) ? select(hwnd, l, l.cursor, !l.items[size_t(l.cursor)].selected)
                           : select(hwnd, l, l.cursor, true))
          tell_select(hwnd);
        return true;
      default:
        break;
    }
  }
  if (k.is_char() && !k.ctrl()) {
    // The next item whose text starts with the letter.
    char c[2] = {char(k.ch), 0};
    int i = search(l, LSS_PREFIX, l.cursor, c);
    if (i != LIT_NONE) move_cursor(hwnd, l, i);
    return true;
  }
  return false;
}

// ---- the pointer --------------------------------------------------------------------

// A click of extended selection on item i, by the keys held (KC_*).
bool extended_click(HWND hwnd, List& l, int i, USHORT shifts) {
  bool ctrl = shifts & KC_CTRL, shift = shifts & KC_SHIFT;
  if (shift) {
    if (!valid(l, l.anchor)) l.anchor = i;
    l.adding = ctrl;
    return select_run(hwnd, l, l.anchor, i, ctrl);
  }
  l.anchor = i;
  if (ctrl) return select(hwnd, l, i, !l.items[size_t(i)].selected);
  l.adding = false;
  return select_run(hwnd, l, i, i, false);
}

void press(HWND hwnd, List& l, POINTL p, bool dbl, USHORT shifts) {
  int i = item_at(hwnd, l, p);
  if (i < 0) return;
  l.cursor = i;
  show_item(hwnd, l, i);
  if (dbl) {
    // The item double-clicked is selected, whatever its first click did.
    if (select(hwnd, l, i, true)) tell_select(hwnd);
    notify(hwnd, LN_ENTER, MPFROMHWND(hwnd));
    return;
  }
  bool any;
  if (extended(hwnd))
    any = extended_click(hwnd, l, i, shifts);
  else
    any = select(hwnd, l, i, multiple(hwnd) ? !l.items[size_t(i)].selected : true);
  if (any) tell_select(hwnd);
  // Single selection follows the pointer; extended selection stretches its
  // run, but not after a Ctrl+click, which is about one item.
  if (!multiple(hwnd) || (extended(hwnd) && (shifts & (KC_CTRL | KC_SHIFT)) != KC_CTRL)) {
    l.tracking = true;
    WinSetCapture(HWND_DESKTOP, hwnd);
  }
}

void drag(HWND hwnd, List& l, POINTL p) {
  Layout g = layout_of(hwnd);
  int i;
  if (p.y >= g.area.yTop)
    i = l.top - 1;  // above: scroll up one
  else if (p.y < g.area.yBottom)
    i = l.top + rows(hwnd, l);
  else
    i = l.top + int((g.area.yTop - 1 - p.y) / std::max<LONG>(l.item_height, 1));
  if (!count(l)) return;
  i = std::clamp(i, 0, count(l) - 1);
  if (i == l.cursor) return;
  if (!extended(hwnd)) return move_cursor(hwnd, l, i);
  l.cursor = i;
  show_item(hwnd, l, i);
  if (valid(l, l.anchor) && select_run(hwnd, l, l.anchor, i, l.adding)) tell_select(hwnd);
}

// ---- drawing ------------------------------------------------------------------------

MRESULT paint(HWND hwnd, List& l) {
  Painter p(hwnd);
  if (!p) return 0;
  HPS hps = p.hps();
  Layout g = layout_of(hwnd);
  bool on = enabled(hwnd);
  uint32_t fg =
      on ? pres_colour(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, kText, false) : kDisabledText;
  uint32_t bg = pres_colour(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, kFieldGround, false);
  uint32_t hfg =
      pres_colour(hwnd, PP_HILITEFOREGROUNDCOLOR, PP_HILITEFOREGROUNDCOLORINDEX, kSelectText, false);
  uint32_t hbg =
      pres_colour(hwnd, PP_HILITEBACKGROUNDCOLOR, PP_HILITEBACKGROUNDCOLORINDEX, kSelectGround, false);
  fill(hps, g.area, bg);
  if (l.hbar) fill(hps, RECTL{g.vbar.xLeft, g.hbar.yBottom, g.vbar.xRight, g.hbar.yTop}, kFace);
  LONG h = std::max<LONG>(l.item_height, 1);
  for (int i = l.top; i < count(l); ++i) {
    LONG top = g.area.yTop - LONG(i - l.top) * h;
    if (top <= g.area.yBottom) break;
    RECTL row{g.area.xLeft, std::max(top - h, g.area.yBottom), g.area.xRight, top};
    const Item& it = l.items[size_t(i)];
    if (it.selected) fill(hps, row, hbg);
    RECTL t{row.xLeft + kTextIndent - l.hscroll, top - h, row.xRight, top};
    // The text is clipped to the row, not to the box behind the scroll.
    RECTL clip{std::max(t.xLeft, row.xLeft), t.yBottom, t.xRight, t.yTop};
    if (t.xLeft < row.xLeft) {
      // Scrolled: the characters that begin left of the row are not drawn.
      size_t skip = 0;
      LONG x = t.xLeft;
      while (skip < it.text.size() && l.font && x < row.xLeft) x += l.font->advance(uint8_t(it.text[skip++]));
      text(hps, it.text.substr(skip), RECTL{x, t.yBottom, t.xRight, t.yTop}, it.selected ? hfg : fg,
           DT_VCENTER);
    } else {
      text(hps, it.text, clip, it.selected ? hfg : fg, DT_VCENTER);
    }
    if (l.focus && i == l.cursor) focus_rect(hps, row);
  }
  sunken(hps, g.all);  // last: a row cut at the bottom does not reach over it
  return 0;
}

// ---- messages -----------------------------------------------------------------------

std::string clipped(const char* s) { return std::string(s, strnlen(s, LIST_MAXTEXT)); }

MRESULT insert(HWND hwnd, List& l, SHORT index, const char* s) {
  if (!s) return MRFROMSHORT(LIT_ERROR);
  Item it;
  try {
    it.text = clipped(s);
  } catch (const std::bad_alloc&) {
    return MRFROMSHORT(LIT_MEMERROR);
  }
  it.width = measure(l, it.text);
  int n = count(l);
  if (n >= 0x7FFF) return MRFROMSHORT(LIT_MEMERROR);  // indexes are 16-bit
  int at;
  if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
    bool asc = index == LIT_SORTASCENDING;
    auto before = [&](const Item& x) {  // new item goes in front of x
      int c = strcasecmp(it.text.c_str(), x.text.c_str());
      if (c == 0) c = std::strcmp(it.text.c_str(), x.text.c_str());
      return asc ? c < 0 : c > 0;
    };
    at = n;
    for (int i = 0; i < n; ++i)
      if (before(l.items[size_t(i)])) {
        at = i;
        break;
      }
  } else if (index < 0 || index >= n) {
    if (index != LIT_END && index < 0) return MRFROMSHORT(LIT_ERROR);
    at = n;  // beyond the end: appended
  } else {
    at = index;
  }
  try {
    l.items.insert(l.items.begin() + at, std::move(it));
  } catch (const std::bad_alloc&) {
    return MRFROMSHORT(LIT_MEMERROR);
  }
  if (l.cursor >= at) ++l.cursor;
  if (l.anchor >= at) ++l.anchor;
  if (l.top > at) ++l.top;
  l.widest = std::max(l.widest, l.items[size_t(at)].width);
  changed(hwnd, l);
  return MRFROMSHORT(at);
}

MRESULT remove(HWND hwnd, List& l, int i) {
  if (!valid(l, i)) return MRFROMSHORT(LIT_ERROR);
  if (l.items[size_t(i)].width >= l.widest) l.widest_dirty = true;
  l.items.erase(l.items.begin() + i);
  if (l.cursor > i || l.cursor >= count(l)) --l.cursor;
  if (l.anchor > i || l.anchor >= count(l)) --l.anchor;
  if (l.top > i) --l.top;
  changed(hwnd, l);
  return MRFROMSHORT(count(l));
}

void refresh_font(HWND hwnd, List& l) {
  l.font = window_font(hwnd);
  for (Item& it : l.items) it.width = measure(l, it.text);
  l.widest_dirty = true;
  changed(hwnd, l);
}

MRESULT create(HWND hwnd, MPARAM mp2) {
  auto l = std::make_unique<List>();
  l->font = window_font(hwnd);
  l->item_height = (l->font ? l->font->line_height() : 14) + kItemGap;
  auto* cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  if (cs && cs->hwndParent) {
    char cls[8] = {};
    WinQueryClassName(cs->hwndParent, sizeof cls, cls);
    l->in_combo = std::string(cls) == WC_COMBOBOX;
  }
  List* raw = l.release();
  set_state(hwnd, raw);
  raw->vbar = WinCreateWindow(hwnd, WC_SCROLLBAR, const_cast<PSZ>(""), WS_VISIBLE | SBS_VERT, 0, 0, 0, 0,
                              hwnd, HWND_TOP, kVertId, nullptr, nullptr);
  if (cs && (cs->flStyle & LS_HORZSCROLL))
    raw->hbar = WinCreateWindow(hwnd, WC_SCROLLBAR, const_cast<PSZ>(""), WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0,
                                hwnd, HWND_TOP, kHorzId, nullptr, nullptr);
  return FALSE;
}

void scrolled(HWND hwnd, List& l, bool vertical, MPARAM mp2) {
  SHORT pos = SHORT(SHORT1FROMMP(mp2));
  USHORT cmd = SHORT2FROMMP(mp2);
  Layout g = layout_of(hwnd);
  LONG page_v = std::max(rows(hwnd, l) - 1, 1);
  LONG line_h = l.font ? l.font->ave_char_width() : 8;
  LONG page_h = std::max<LONG>(g.area.xRight - g.area.xLeft - line_h, line_h);
  LONG cur = vertical ? l.top : l.hscroll;
  LONG line = vertical ? 1 : line_h, page = vertical ? page_v : page_h;
  switch (cmd) {
    case SB_LINEUP:
      cur -= line;
      break;
    case SB_LINEDOWN:
      cur += line;
      break;
    case SB_PAGEUP:
      cur -= page;
      break;
    case SB_PAGEDOWN:
      cur += page;
      break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
      cur = pos;
      break;
    default:
      return;
  }
  if (vertical)
    l.top = int(std::clamp<LONG>(cur, 0, max_top(hwnd, l)));
  else
    l.hscroll = std::clamp<LONG>(cur, 0, max_hscroll(hwnd, l));
  changed(hwnd, l);
  notify(hwnd, LN_SCROLL, MPFROMHWND(hwnd));
}

MRESULT list_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) return create(hwnd, mp2);
  List* l = state_of<List>(hwnd);
  if (!l) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  SHORT i1 = SHORT(SHORT1FROMMP(mp1));
  switch (msg) {
    case WM_DESTROY:
      if (l->tracking) WinSetCapture(HWND_DESKTOP, 0);
      set_state(hwnd, nullptr);
      delete l;
      return 0;
    case WM_SIZE:
      place_bars(hwnd, *l);
      return 0;
    case WM_PAINT:
      return paint(hwnd, *l);
    case WM_CHAR:
      if (enabled(hwnd) && on_key(hwnd, *l, key_of(mp1, mp2))) return TRUE;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!enabled(hwnd)) return TRUE;
      if (!l->focus) WinSetFocus(HWND_DESKTOP, hwnd);
      if ((l = state_of<List>(hwnd)) != nullptr)
        press(hwnd, *l, point_of(mp1), msg == WM_BUTTON1DBLCLK, SHORT2FROMMP(mp2));
      return TRUE;
    case WM_MOUSEMOVE:
      if (l->tracking) drag(hwnd, *l, point_of(mp1));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      if (l->tracking) {
        l->tracking = false;
        WinSetCapture(HWND_DESKTOP, 0);
        if (l->in_combo) notify(hwnd, kLnPicked, MPFROMHWND(hwnd));
      }
      return TRUE;
    case WM_SETFOCUS:
      l->focus = mp2 != 0;
      redraw(hwnd);
      notify(hwnd, l->focus ? LN_SETFOCUS : LN_KILLFOCUS, MPFROMHWND(hwnd));
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      scrolled(hwnd, *l, msg == WM_VSCROLL, mp2);
      return 0;
    case WM_ENABLE:
      redraw(hwnd);
      return 0;
    case WM_PRESPARAMCHANGED:
      if (LONGFROMMP(mp1) == PP_FONTNAMESIZE) refresh_font(hwnd, *l);
      redraw(hwnd);
      return 0;
    case WM_QUERYDLGCODE:
      return DLGC_LISTBOX;

    case LM_QUERYITEMCOUNT:
      return MRFROMSHORT(count(*l));
    case LM_INSERTITEM:
      return insert(hwnd, *l, i1, static_cast<const char*>(PVOIDFROMMP(mp2)));
    case LM_DELETEITEM:
      return remove(hwnd, *l, i1);
    case LM_DELETEALL:
      l->items.clear();
      l->cursor = -1;
      l->anchor = -1;
      l->top = 0;
      l->hscroll = 0;
      l->widest = 0;
      l->widest_dirty = false;
      changed(hwnd, *l);
      return TRUE;
    case LM_SELECTITEM: {
      bool any;
      if (i1 == LIT_NONE) {
        any = deselect_all(hwnd, *l);
      } else {
        if (!valid(*l, i1)) return FALSE;
        any = select(hwnd, *l, i1, mp2 != 0);
        if (mp2) {
          l->cursor = l->anchor = i1;
          show_item(hwnd, *l, i1);
        }
      }
      if (any) tell_select(hwnd);
      return TRUE;
    }
    case LM_QUERYSELECTION: {
      int from = i1 < 0 ? 0 : i1 + 1;
      for (int i = from; i < count(*l); ++i)
        if (l->items[size_t(i)].selected) return MRFROMSHORT(i);
      return MRFROMSHORT(LIT_NONE);
    }
    case LM_SETITEMTEXT: {
      auto* s = static_cast<const char*>(PVOIDFROMMP(mp2));
      if (!valid(*l, i1) || !s) return FALSE;
      Item& it = l->items[size_t(i1)];
      if (it.width >= l->widest) l->widest_dirty = true;
      it.text = clipped(s);
      it.width = measure(*l, it.text);
      l->widest = std::max(l->widest, it.width);
      changed(hwnd, *l);
      return TRUE;
    }
    case LM_QUERYITEMTEXTLENGTH:
      return valid(*l, i1) ? MRFROMSHORT(l->items[size_t(i1)].text.size()) : MRFROMSHORT(LIT_ERROR);
    case LM_QUERYITEMTEXT: {
      SHORT size = SHORT(SHORT2FROMMP(mp1));
      auto* buf = static_cast<char*>(PVOIDFROMMP(mp2));
      if (!buf || size <= 0) return 0;
      buf[0] = 0;
      if (!valid(*l, i1)) return 0;
      const std::string& t = l->items[size_t(i1)].text;
      size_t n = std::min<size_t>(t.size(), size_t(size - 1));
      t.copy(buf, n);
      buf[n] = 0;
      return MRFROMSHORT(n);
    }
    case LM_SETITEMHANDLE:
      if (!valid(*l, i1)) return FALSE;
      l->items[size_t(i1)].handle = mp2;
      return TRUE;
    case LM_QUERYITEMHANDLE:
      return valid(*l, i1) ? l->items[size_t(i1)].handle : 0;
    case LM_SEARCHSTRING: {
      auto* s = static_cast<const char*>(PVOIDFROMMP(mp2));
      if (!s) return MRFROMSHORT(LIT_ERROR);
      return MRFROMSHORT(search(*l, SHORT1FROMMP(mp1), SHORT(SHORT2FROMMP(mp1)), s));
    }
    case LM_SETITEMHEIGHT: {
      LONG h = LONG(LONGFROMMP(mp1));
      if (h < 1 || h > kMaxItemHeight) return FALSE;
      l->item_height = h;
      changed(hwnd, *l);
      return TRUE;
    }
    case LM_QUERYITEMHEIGHT:
      return MRFROMSHORT(l->item_height);
    case LM_SETTOPINDEX:
      if (!valid(*l, i1)) return FALSE;
      l->top = i1;
      changed(hwnd, *l);
      return TRUE;
    case LM_QUERYTOPINDEX:
      return MRFROMSHORT(count(*l) ? l->top : LIT_NONE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_listboxes(HAB hab) {
  WinRegisterClass(hab, WC_LISTBOX, list_proc, CS_PUBLIC | CS_CLIPCHILDREN, kWindowWords);
}

}  // namespace pl::ctl
