// Menus (class WC_MENU): the menu bar of a frame and its pull-downs, pop-ups
// such as the system menu, the MM_* messages, and menu mode.
//
// Pull-downs are hidden top-level windows owned by the menu that holds their
// item, so they are destroyed with it. While a menu is in menu mode, the
// root (the menu bar, or a pop-up) receives the keyboard through the message
// loop's translation; it alone runs the mode: which pull-downs are open (a
// stack), what is selected, and where the chosen command goes. The root
// holds the pointer only while a pull-down or pop-up is open, where a press
// outside closes the menu and does nothing else. A menu bar with nothing
// pulled down (after Esc, or F10) holds nothing: a press elsewhere ends the
// mode and is the click the person made (menu_pressed).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "frame_internal.h"
#include "res/res.h"
#include "win/win_internal.h"

namespace pl::frm {
namespace {

// Sizes of the look (pels).
constexpr LONG kBarPad = 8;      // left and right of a menu bar item's text
constexpr LONG kPullBorder = 3;  // a pull-down's raised border
constexpr LONG kCheckCx = 18;    // the check mark column
constexpr LONG kArrowCx = 16;    // the submenu arrow column
constexpr LONG kAccelGap = 24;   // between an item's text and its key text
constexpr LONG kSepCy = 8;       // a separator's height
constexpr LONG kItemPadCy = 6;   // above and below a pull-down item's text

struct Item {
  USHORT style = MIS_TEXT;
  USHORT attr = 0;
  USHORT id = 0;
  HWND sub = 0;
  ULONG handle = 0;
  std::string text;
};

struct MenuState {
  std::vector<Item> items;
  int sel = -1;
};

MenuState* menu_state(HWND hwnd) {
  if (class_of(hwnd) != "#4") return nullptr;
  return state_of<MenuState>(hwnd);
}

bool is_bar(HWND hwnd) { return (style_of(hwnd) & MS_ACTIONBAR) != 0; }

bool selectable(const Item& it) { return !(it.style & (MIS_SEPARATOR | MIS_STATIC)); }

// "text\tkey" apart.
std::string left_text(const std::string& s) { return s.substr(0, s.find('\t')); }
std::string key_text(const std::string& s) {
  size_t t = s.find('\t');
  return t == std::string::npos ? std::string() : s.substr(t + 1);
}

// ---- layout ---------------------------------------------------------------------

LONG item_cy(const Item& it) { return (it.style & MIS_SEPARATOR) ? kSepCy : sys_line_height() + kItemPadCy; }

SIZEL pulldown_size(const MenuState& st) {
  LONG left = 0, key = 0, cy = 2 * kPullBorder;
  for (const Item& it : st.items) {
    cy += item_cy(it);
    if (it.style & MIS_SEPARATOR) continue;
    left = std::max(left, sys_text_width(strip_mnemonic(left_text(it.text))));
    key = std::max(key, sys_text_width(key_text(it.text)));
  }
  LONG cx = 2 * kPullBorder + kCheckCx + left + (key ? kAccelGap + key : 0) + kArrowCx;
  return SIZEL{std::max<LONG>(cx, 60), std::max<LONG>(cy, 2 * kPullBorder + 4)};
}

// Item rectangles in the menu window's coordinates.
std::vector<RECTL> item_rects(HWND hwnd, const MenuState& st) {
  std::vector<RECTL> out;
  RECTL r{};
  WinQueryWindowRect(hwnd, &r);
  if (is_bar(hwnd)) {
    LONG x = 2;
    for (const Item& it : st.items) {
      LONG w = sys_text_width(strip_mnemonic(left_text(it.text))) + 2 * kBarPad;
      if (it.style & MIS_SEPARATOR) w = kBarPad;
      out.push_back(RECTL{x, 1, x + w, r.yTop});
      x += w;
    }
  } else {
    SIZEL sz = pulldown_size(st);
    LONG cx = std::max(r.xRight, sz.cx);
    LONG top = std::max(r.yTop, sz.cy) - kPullBorder;
    for (const Item& it : st.items) {
      LONG h = item_cy(it);
      out.push_back(RECTL{kPullBorder, top - h, cx - kPullBorder, top});
      top -= h;
    }
  }
  return out;
}

int item_at(HWND hwnd, const MenuState& st, LONG x, LONG y) {
  auto rects = item_rects(hwnd, st);
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECTL& r = rects[i];
    if (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop) return int(i);
  }
  return -1;
}

// ---- finding items ---------------------------------------------------------------

struct Found {
  HWND menu = 0;
  int index = -1;
  explicit operator bool() const { return menu != 0; }
};

Found find_item(HWND hwnd, USHORT id, bool search, int depth = 0) {
  MenuState* st = menu_state(hwnd);
  if (!st || depth > 32) return {};
  for (size_t i = 0; i < st->items.size(); ++i)
    if (st->items[i].id == id) return Found{hwnd, int(i)};
  if (search)
    for (const Item& it : st->items)
      if (it.sub)
        if (Found f = find_item(it.sub, id, true, depth + 1)) return f;
  return {};
}

Item* item_of(const Found& f) {
  MenuState* st = menu_state(f.menu);
  if (!st || f.index < 0 || size_t(f.index) >= st->items.size()) return nullptr;
  return &st->items[size_t(f.index)];
}

// ---- menu mode ----------------------------------------------------------------------

struct Mode {
  bool on = false;
  bool keyboard = false;
  bool popup = false;  // the root is a pop-up, not a menu bar
  HWND root = 0;
  HWND target = 0;         // where commands and WM_INITMENU go
  std::vector<HWND> open;  // open[0] the root, then the open pull-downs
  HWND saved_capture = 0;
};

Mode& M() {
  static Mode* m = new Mode;
  return *m;
}

HWND target_of(HWND root) {
  HWND owner = WinQueryWindow(root, QW_OWNER);
  return owner ? owner : WinQueryWindow(root, QW_PARENT);
}

void redraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

void set_sel(HWND menu, int idx) {
  MenuState* st = menu_state(menu);
  if (!st || st->sel == idx) return;
  st->sel = idx;
  redraw(menu);
  Mode& m = M();
  if (m.on && idx >= 0 && size_t(idx) < st->items.size())
    WinSendMsg(m.target, WM_MENUSELECT, MPFROM2SHORT(st->items[size_t(idx)].id, FALSE), MPFROMHWND(menu));
}

int next_selectable(const MenuState& st, int from, int step) {
  int n = int(st.items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (selectable(st.items[size_t(i)])) return i;
  }
  return -1;
}

// The root holds the pointer while anything is pulled down or popped up.
void hold_pointer() {
  Mode& m = M();
  bool want = m.on && WinIsWindow(0, m.root) && (m.popup || m.open.size() > 1);
  HWND now = WinQueryCapture(HWND_DESKTOP);
  if (want && now != m.root) {
    m.saved_capture = now;
    WinSetCapture(HWND_DESKTOP, m.root);
  } else if (!want && m.root && now == m.root) {
    WinSetCapture(HWND_DESKTOP, WinIsWindow(0, m.saved_capture) ? m.saved_capture : 0);
    m.saved_capture = 0;
  }
}

void close_from(size_t level) {
  Mode& m = M();
  while (m.open.size() > level) {
    HWND h = m.open.back();
    m.open.pop_back();
    if (MenuState* st = menu_state(h)) st->sel = -1;
    if (h != m.root || m.popup) WinShowWindow(h, FALSE);
    redraw(h);
  }
  if (level > 0) hold_pointer();
}

// Shows pull-down `sub` with its top left at screen (x, y), kept on the screen.
void show_pulldown(HWND sub, LONG x, LONG y, LONG alt_y) {
  MenuState* st = menu_state(sub);
  if (!st) return;
  SIZEL sz = pulldown_size(*st);
  LONG scx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG yb = y - sz.cy;
  if (yb < 0) yb = std::max<LONG>(0, alt_y);  // no room below: above instead
  if (x + sz.cx > scx) x = std::max<LONG>(0, scx - sz.cx);
  WinSetWindowPos(sub, HWND_TOP, SHORT(x), SHORT(yb), SHORT(sz.cx), SHORT(sz.cy),
                  SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
}

bool open_sub(size_t level, int idx, bool select_first) {
  Mode& m = M();
  if (level >= m.open.size()) return false;
  HWND menu = m.open[level];
  MenuState* st = menu_state(menu);
  if (!st || idx < 0 || size_t(idx) >= st->items.size()) return false;
  Item it = st->items[size_t(idx)];
  close_from(level + 1);
  set_sel(menu, idx);
  if (!(it.style & MIS_SUBMENU) || !it.sub || (it.attr & MIA_DISABLED)) return false;
  // The application sets the items' states now.
  WinSendMsg(m.target, WM_INITMENU, MPFROMSHORT(it.id), MPFROMHWND(it.sub));
  if (!M().on || M().open.size() != level + 1 || !WinIsWindow(0, it.sub)) return false;
  auto rects = item_rects(menu, *menu_state(menu));
  if (size_t(idx) >= rects.size()) return false;
  RECTL r = rects[size_t(idx)];
  POINTL pts[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
  WinMapWindowPoints(menu, HWND_DESKTOP, pts, 2);
  MenuState* sst = menu_state(it.sub);
  SIZEL sz = sst ? pulldown_size(*sst) : SIZEL{0, 0};
  if (is_bar(menu))
    show_pulldown(it.sub, pts[0].x, pts[0].y, pts[1].y);
  else
    show_pulldown(it.sub, pts[1].x - 2, pts[1].y + kPullBorder, pts[0].y - kPullBorder - sz.cy + sz.cy);
  m.open.push_back(it.sub);
  hold_pointer();
  if (sst) sst->sel = -1;
  if (select_first && sst) set_sel(it.sub, next_selectable(*sst, -1, 1));
  return true;
}

void end_mode() {
  Mode& m = M();
  if (!m.on) return;
  HWND root = m.root, target = m.target;
  close_from(0);
  m.on = false;
  hold_pointer();
  m = Mode{};
  if (WinIsWindow(0, root)) redraw(root);
  if (WinIsWindow(0, target)) WinSendMsg(target, WM_MENUEND, MPFROMSHORT(id_of(root)), MPFROMHWND(root));
}

void enter_mode(HWND root, HWND target, bool keyboard, bool popup) {
  if (M().on) end_mode();
  Mode& m = M();
  m.on = true;
  m.keyboard = keyboard;
  m.popup = popup;
  m.root = root;
  m.target = target;
  m.open = {root};
  hold_pointer();
  WinSendMsg(target, WM_INITMENU, MPFROMSHORT(id_of(root)), MPFROMHWND(root));
}

void post_command(HWND target, const Item& it, bool pointer) {
  USHORT msg = (it.style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : (it.style & MIS_HELP) ? WM_HELP : WM_COMMAND;
  WinPostMsg(target, msg, MPFROMSHORT(it.id), MPFROM2SHORT(CMDSRC_MENU, pointer ? TRUE : FALSE));
}

// The item at `idx` of open menu `level` is chosen.
void choose(size_t level, int idx, bool pointer) {
  Mode& m = M();
  if (level >= m.open.size()) return;
  MenuState* st = menu_state(m.open[level]);
  if (!st || idx < 0 || size_t(idx) >= st->items.size()) return;
  Item it = st->items[size_t(idx)];
  if (!selectable(it) || (it.attr & MIA_DISABLED)) return;
  if (it.style & MIS_SUBMENU) {
    open_sub(level, idx, !pointer);
    return;
  }
  HWND target = m.target;
  end_mode();
  post_command(target, it, pointer);
}

int mnemonic_index(const MenuState& st, unsigned char c) {
  for (size_t i = 0; i < st.items.size(); ++i) {
    char k = mnemonic_of(left_text(st.items[i].text));
    if (k && std::tolower(static_cast<unsigned char>(k)) == std::tolower(c) && selectable(st.items[i]))
      return int(i);
  }
  return -1;
}

// A key-down in menu mode.
void mode_key(USHORT fl, USHORT ch, USHORT vk) {
  Mode& m = M();
  size_t L = m.open.size() - 1;
  HWND menu = m.open[L];
  MenuState* st = menu_state(menu);
  if (!st) return end_mode();
  bool bar_root = !m.popup;
  bool on_bar = bar_root && L == 0;
  auto bar_step = [&](int step) {
    MenuState* bst = menu_state(m.root);
    if (!bst) return;
    close_from(1);
    int n = next_selectable(*bst, bst->sel, step);
    open_sub(0, n, true);
  };
  if (fl & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_ESC:
        if (L == 0) return end_mode();
        close_from(L);
        return;
      case VK_F10:
        return end_mode();
      case VK_LEFT:
        if (on_bar) return set_sel(menu, next_selectable(*st, st->sel, -1));
        if (L >= 2 || !bar_root) {
          if (L >= 1) close_from(L);
          return;
        }
        return bar_step(-1);
      case VK_RIGHT:
        if (on_bar) return set_sel(menu, next_selectable(*st, st->sel, 1));
        if (st->sel >= 0 && (st->items[size_t(st->sel)].style & MIS_SUBMENU)) {
          open_sub(L, st->sel, true);
          return;
        }
        if (bar_root) bar_step(1);
        return;
      case VK_DOWN:
        if (on_bar) {
          open_sub(0, st->sel, true);
          return;
        }
        return set_sel(menu, next_selectable(*st, st->sel, 1));
      case VK_UP:
        if (on_bar) {
          if (open_sub(0, st->sel, false)) {
            HWND sub = m.open.back();
            if (MenuState* sst = menu_state(sub)) set_sel(sub, next_selectable(*sst, -1, -1));
          }
          return;
        }
        return set_sel(menu, next_selectable(*st, st->sel < 0 ? 0 : st->sel, -1));
      case VK_NEWLINE:
      case VK_ENTER:
        if (st->sel >= 0) choose(L, st->sel, false);
        return;
      default:
        break;
    }
  }
  if (ch >= 0x20 && ch < 0x100) {
    int i = mnemonic_index(*st, static_cast<unsigned char>(ch));
    if (i >= 0) choose(L, i, false);
  }
}

struct Hit {
  int level = -1;
  int index = -1;
};

Hit hit_open(POINTL screen) {
  Mode& m = M();
  for (size_t k = m.open.size(); k-- > 0;) {
    HWND h = m.open[k];
    RECTL r{};
    WinQueryWindowRect(h, &r);
    POINTL p = screen;
    WinMapWindowPoints(HWND_DESKTOP, h, &p, 1);
    if (p.x < 0 || p.y < 0 || p.x >= r.xRight || p.y >= r.yTop) continue;
    MenuState* st = menu_state(h);
    return Hit{int(k), st ? item_at(h, *st, p.x, p.y) : -1};
  }
  return {};
}

// Pointer input at the root while in menu mode (position relative to it).
void mode_pointer(HWND root, USHORT msg, MPARAM mp1) {
  Mode& m = M();
  POINTL p{SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))};
  WinMapWindowPoints(root, HWND_DESKTOP, &p, 1);
  Hit h = hit_open(p);
  bool button = WinGetKeyState(HWND_DESKTOP, VK_BUTTON1) & 0x8000;
  bool on_bar = h.level == 0 && !m.popup;
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (h.level < 0 || h.index < 0) return;
      MenuState* st = menu_state(m.open[size_t(h.level)]);
      if (!st) return;
      if (on_bar) {
        // Across the menu bar the open pull-down follows the pointer.
        if (h.index != st->sel && (m.open.size() > 1 || button)) open_sub(0, h.index, false);
        return;
      }
      if (!selectable(st->items[size_t(h.index)])) return;
      if (h.index != st->sel || m.open.size() > size_t(h.level) + 1) {
        if (st->items[size_t(h.index)].style & MIS_SUBMENU)
          open_sub(size_t(h.level), h.index, false);
        else {
          close_from(size_t(h.level) + 1);
          set_sel(m.open[size_t(h.level)], h.index);
        }
      }
      return;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (h.level < 0) return end_mode();
      if (h.index < 0) return;
      if (on_bar) {
        MenuState* st = menu_state(root);
        // A second press on the open pull-down's item closes it again.
        if (st && st->sel == h.index && m.open.size() > 1) {
          close_from(1);
          return;
        }
        if (!open_sub(0, h.index, false)) set_sel(root, h.index);
        return;
      }
      if (MenuState* st = menu_state(m.open[size_t(h.level)]))
        if (selectable(st->items[size_t(h.index)])) set_sel(m.open[size_t(h.level)], h.index);
      return;
    case WM_BUTTON1UP: {
      if (h.level < 0 || h.index < 0) return;
      MenuState* st = menu_state(m.open[size_t(h.level)]);
      if (!st) return;
      const Item& it = st->items[size_t(h.index)];
      if (it.style & MIS_SUBMENU) return;  // its pull-down stays open
      choose(size_t(h.level), h.index, true);
      return;
    }
    default:
      return;
  }
}

// ---- items --------------------------------------------------------------------------

int insert(HWND menu, MenuState* st, const MENUITEM& mi, const char* text) {
  Item it;
  it.style = mi.afStyle;
  it.attr = mi.afAttribute;
  it.id = mi.id;
  it.sub = mi.hwndSubMenu;
  it.handle = mi.hItem;
  if (text && !(it.style & (MIS_SEPARATOR | MIS_BITMAP))) it.text = text;
  if (it.sub) {
    if (!menu_state(it.sub)) return MIT_ERROR;
    it.style |= MIS_SUBMENU;
    WinSetOwner(it.sub, menu);
  } else {
    it.style &= ~MIS_SUBMENU;
  }
  int n = int(st->items.size());
  int pos = (mi.iPosition < 0 || mi.iPosition > n) ? n : mi.iPosition;
  st->items.insert(st->items.begin() + pos, std::move(it));
  if (st->sel >= pos) ++st->sel;
  redraw(menu);
  return pos;
}

void fill_from_template(HWND menu, const std::vector<pl::res::MenuItem>& items, int depth) {
  MenuState* st = menu_state(menu);
  if (!st) return;
  for (const auto& t : items) {
    HWND sub = 0;
    if (!t.submenu.empty() || (t.style & MIS_SUBMENU)) {
      sub = WinCreateWindow(HWND_DESKTOP, WC_MENU, const_cast<PSZ>(""), 0, 0, 0, 0, 0, menu, HWND_TOP, t.id,
                            nullptr, nullptr);
      if (sub && depth < pl::res::kMaxMenuDepth) fill_from_template(sub, t.submenu, depth + 1);
    }
    MENUITEM mi{MIT_END, USHORT(sub ? (t.style | MIS_SUBMENU) : (t.style & ~MIS_SUBMENU)), t.attr, t.id, sub,
                0};
    insert(menu, st, mi, t.text.c_str());
  }
}

bool remove_item(const Found& f, bool destroy_sub) {
  MenuState* st = menu_state(f.menu);
  if (!st || f.index < 0 || size_t(f.index) >= st->items.size()) return false;
  Mode& m = M();
  Item it = st->items[size_t(f.index)];
  // An open menu that loses its item (or its pull-down) leaves menu mode.
  if (m.on && (std::find(m.open.begin(), m.open.end(), it.sub) != m.open.end())) end_mode();
  st->items.erase(st->items.begin() + f.index);
  if (st->sel == f.index)
    st->sel = -1;
  else if (st->sel > f.index)
    --st->sel;
  if (it.sub && destroy_sub) WinDestroyWindow(it.sub);
  redraw(f.menu);
  return true;
}

// ---- painting -----------------------------------------------------------------------

void draw_check(HPS hps, const RECTL& r) {
  LONG cx = r.xLeft + kPullBorder + 3, cy = (r.yBottom + r.yTop) / 2;
  GpiSetColor(hps, LONG(kText));
  for (LONG t = 0; t < 2; ++t) {
    POINTL a{cx, cy + t}, b{cx + 3, cy - 3 + t}, c{cx + 10, cy + 5 + t};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
    GpiLine(hps, &c);
  }
}

void draw_arrow(HPS hps, const RECTL& r, uint32_t rgb) {
  LONG x = r.xRight - kArrowCx / 2 - 2, cy = (r.yBottom + r.yTop) / 2;
  for (LONG i = 0; i < 4; ++i) fill(hps, RECTL{x + i, cy - 3 + i, x + i + 1, cy + 4 - i}, rgb);
}

void paint(HWND hwnd, MenuState* st) {
  Painter p(hwnd);
  if (!p) return;
  HPS hps = p.hps();
  const RECTL& b = p.bounds();
  bool bar = is_bar(hwnd);
  fill(hps, b, kFace);
  if (bar)
    fill(hps, RECTL{b.xLeft, b.yBottom, b.xRight, b.yBottom + 1}, kShadow);
  else
    raised(hps, b);
  bool mode_shows = M().on && std::find(M().open.begin(), M().open.end(), hwnd) != M().open.end();
  auto rects = item_rects(hwnd, *st);
  for (size_t i = 0; i < st->items.size() && i < rects.size(); ++i) {
    const Item& it = st->items[i];
    RECTL r = rects[i];
    if (it.style & MIS_SEPARATOR) {
      if (bar) continue;
      LONG y = (r.yBottom + r.yTop) / 2;
      fill(hps, RECTL{r.xLeft + 2, y, r.xRight - 2, y + 1}, kShadow);
      fill(hps, RECTL{r.xLeft + 2, y - 1, r.xRight - 2, y}, kLight);
      continue;
    }
    bool hilite = mode_shows && st->sel == int(i);
    bool disabled = it.attr & MIA_DISABLED;
    uint32_t fg = disabled ? kDisabledText : (hilite ? kMenuHiliteText : kText);
    if (hilite) fill(hps, bar ? inset(r, 0, 1) : r, kMenuHilite);
    std::string lt = left_text(it.text);
    if (bar) {
      text(hps, lt, r, fg, DT_CENTER | DT_VCENTER | DT_MNEMONIC);
      continue;
    }
    RECTL tr{r.xLeft + kCheckCx, r.yBottom, r.xRight - kArrowCx, r.yTop};
    text(hps, lt, tr, fg, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
    std::string kt = key_text(it.text);
    if (!kt.empty()) text(hps, kt, tr, fg, DT_RIGHT | DT_VCENTER);
    if (it.attr & MIA_CHECKED) {
      GpiSetColor(hps, LONG(fg));
      draw_check(hps, r);
    }
    if (it.style & MIS_SUBMENU) draw_arrow(hps, r, fg);
  }
}

// ---- the window procedure ----------------------------------------------------------

MRESULT menu_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  MenuState* st = state_of<MenuState>(hwnd);
  Mode& m = M();
  bool root_in_mode = m.on && m.root == hwnd;
  switch (msg) {
    case WM_CREATE:
      set_state(hwnd, new MenuState);
      // A pull-down or pop-up: while it shows it has the display's input.
      if (WinQueryWindow(hwnd, QW_PARENT) == HWND_DESKTOP) pl::win::make_popup(hwnd);
      return 0;
    case WM_DESTROY:
      if (m.on && std::find(m.open.begin(), m.open.end(), hwnd) != m.open.end()) end_mode();
      delete st;
      set_state(hwnd, nullptr);
      return 0;
    case WM_PAINT:
      if (st) paint(hwnd, st);
      return 0;
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
      if (!st) return TRUE;
      // A press soon after the one that opened the menu, at the same place,
      // comes as a double click: it too enters menu mode.
      if (!root_in_mode && (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK) && is_bar(hwnd)) {
        enter_mode(hwnd, target_of(hwnd), false, false);
        root_in_mode = M().on && M().root == hwnd;
      }
      if (root_in_mode) mode_pointer(hwnd, msg, mp1);
      return TRUE;
    case WM_CHAR: {
      USHORT fl = SHORT1FROMMP(mp1), ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
      if (root_in_mode) {
        if (fl & KC_KEYUP) {
          if ((fl & KC_LONEKEY) && (fl & KC_VIRTUALKEY) && (vk == VK_ALT || vk == VK_ALTGRAF)) end_mode();
        } else {
          mode_key(fl, ch, vk);
        }
        return TRUE;
      }
      if (!st || !is_bar(hwnd)) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      // Keys the message loop routed here to enter the menu.
      bool alt_up = (fl & KC_KEYUP) && (fl & KC_LONEKEY) && (vk == VK_ALT || vk == VK_ALTGRAF);
      bool f10 = !(fl & KC_KEYUP) && (fl & KC_VIRTUALKEY) && vk == VK_F10;
      if (alt_up || f10) {
        enter_mode(hwnd, target_of(hwnd), true, false);
        if (M().on) set_sel(hwnd, next_selectable(*st, -1, 1));
        return TRUE;
      }
      if (!(fl & KC_KEYUP) && (fl & KC_ALT) && ch) {
        int i = mnemonic_index(*st, static_cast<unsigned char>(ch));
        if (i < 0) return FALSE;
        enter_mode(hwnd, target_of(hwnd), true, false);
        if (M().on) choose(0, i, false);
        return TRUE;
      }
      return TRUE;
    }
    case MM_STARTMENUMODE:
      if (!st) return FALSE;
      enter_mode(hwnd, target_of(hwnd), true, !is_bar(hwnd));
      if (M().on) {
        int first = next_selectable(*st, -1, 1);
        if (SHORT1FROMMP(mp1) && is_bar(hwnd)) {
          if (!open_sub(0, first, true)) set_sel(hwnd, first);
        } else {
          set_sel(hwnd, first);
        }
      }
      return TRUE;
    case MM_ENDMENUMODE:
      if (m.on && std::find(m.open.begin(), m.open.end(), hwnd) != m.open.end()) end_mode();
      return TRUE;
    case MM_INSERTITEM: {
      auto* mi = static_cast<PMENUITEM>(PVOIDFROMMP(mp1));
      if (!st || !mi) return MRESULT(SHORT(MIT_ERROR));
      return MRESULT(SHORT(insert(hwnd, st, *mi, static_cast<const char*>(PVOIDFROMMP(mp2)))));
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      if (!f) return MRESULT(SHORT(MIT_ERROR));
      remove_item(f, msg == MM_DELETEITEM);
      MenuState* fst = menu_state(f.menu);
      return fst ? MRESULT(fst->items.size()) : 0;
    }
    case MM_QUERYITEM: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      auto* mi = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
      Item* it = item_of(f);
      if (!it || !mi) return FALSE;
      *mi = MENUITEM{SHORT(f.index), it->style, it->attr, it->id, it->sub, it->handle};
      return TRUE;
    }
    case MM_SETITEM: {
      auto* mi = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
      if (!mi) return FALSE;
      Found f = find_item(hwnd, mi->id, SHORT2FROMMP(mp1));
      Item* it = item_of(f);
      if (!it) return FALSE;
      if (mi->hwndSubMenu && !menu_state(mi->hwndSubMenu)) return FALSE;
      it->style = mi->afStyle;
      it->attr = mi->afAttribute;
      it->handle = mi->hItem;
      if (mi->hwndSubMenu != it->sub) {
        it->sub = mi->hwndSubMenu;
        if (it->sub) WinSetOwner(it->sub, f.menu);
      }
      if (it->sub)
        it->style |= MIS_SUBMENU;
      else
        it->style &= ~MIS_SUBMENU;
      redraw(f.menu);
      return TRUE;
    }
    case MM_QUERYITEMCOUNT:
      return st ? MRESULT(st->items.size()) : 0;
    case MM_SELECTITEM: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      if (!f) return FALSE;
      auto lvl = std::find(m.open.begin(), m.open.end(), f.menu);
      if (m.on && lvl != m.open.end()) {
        size_t level = size_t(lvl - m.open.begin());
        if (SHORT2FROMMP(mp2))
          choose(level, f.index, false);
        else {
          close_from(level + 1);
          set_sel(f.menu, f.index);
        }
      } else if (MenuState* fst = menu_state(f.menu)) {
        fst->sel = f.index;
        redraw(f.menu);
      }
      return TRUE;
    }
    case MM_QUERYSELITEMID: {
      if (!st) return MRESULT(SHORT(MIT_NONE));
      HWND h = hwnd;
      if (SHORT2FROMMP(mp1) && m.on && m.open.size() > 0 && m.open[0] == hwnd) h = m.open.back();
      MenuState* hst = menu_state(h);
      if (!hst || hst->sel < 0 || size_t(hst->sel) >= hst->items.size()) return MRESULT(SHORT(MIT_NONE));
      return hst->items[size_t(hst->sel)].id;
    }
    case MM_QUERYITEMTEXT:
    case MM_QUERYITEMTEXTLENGTH: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), TRUE);
      Item* it = item_of(f);
      if (msg == MM_QUERYITEMTEXTLENGTH) return it ? MRESULT(it->text.size()) : 0;
      auto* buf = static_cast<char*>(PVOIDFROMMP(mp2));
      SHORT cch = SHORT(SHORT2FROMMP(mp1));
      if (!buf || cch <= 0) return 0;
      buf[0] = 0;
      if (!it) return 0;
      size_t n = std::min<size_t>(it->text.size(), size_t(cch) - 1);
      std::memcpy(buf, it->text.data(), n);
      buf[n] = 0;
      return MRESULT(n);
    }
    case MM_SETITEMTEXT: {
      Item* it = item_of(find_item(hwnd, SHORT1FROMMP(mp1), TRUE));
      if (!it) return FALSE;
      const char* t = static_cast<const char*>(PVOIDFROMMP(mp2));
      it->text = t ? t : "";
      WinInvalidateRect(hwnd, nullptr, FALSE);
      if (it->sub) redraw(it->sub);
      return TRUE;
    }
    case MM_SETITEMHANDLE: {
      Item* it = item_of(find_item(hwnd, SHORT1FROMMP(mp1), TRUE));
      if (!it) return FALSE;
      it->handle = ULONG(mp2);
      return TRUE;
    }
    case MM_ITEMPOSITIONFROMID: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      return MRESULT(SHORT(f ? f.index : MIT_NONE));
    }
    case MM_ITEMIDFROMPOSITION: {
      SHORT pos = SHORT(SHORT1FROMMP(mp1));
      if (!st || pos < 0 || size_t(pos) >= st->items.size()) return MRESULT(SHORT(MIT_ERROR));
      return st->items[size_t(pos)].id;
    }
    case MM_QUERYITEMATTR: {
      Item* it = item_of(find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)));
      return it ? MRESULT(it->attr & SHORT1FROMMP(mp2)) : 0;
    }
    case MM_SETITEMATTR: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      Item* it = item_of(f);
      if (!it) return FALSE;
      USHORT mask = SHORT1FROMMP(mp2), val = SHORT2FROMMP(mp2);
      it->attr = USHORT((it->attr & ~mask) | (val & mask));
      redraw(f.menu);
      return TRUE;
    }
    case MM_ISITEMVALID: {
      Item* it = item_of(find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)));
      return (it && selectable(*it) && !(it->attr & MIA_DISABLED)) ? TRUE : FALSE;
    }
    case MM_QUERYITEMRECT: {
      Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      auto* out = static_cast<PRECTL>(PVOIDFROMMP(mp2));
      MenuState* fst = menu_state(f.menu);
      if (!fst || !out) return FALSE;
      auto rects = item_rects(f.menu, *fst);
      if (size_t(f.index) >= rects.size()) return FALSE;
      *out = rects[size_t(f.index)];
      return TRUE;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_menu_class(HAB hab) { WinRegisterClass(hab, WC_MENU, menu_proc, CS_SAVEBITS, kWindowWords); }

HWND menu_from_template(HWND frame, HMODULE hmod, USHORT id) {
  auto tpl = pl::res::find_menu(hmod, id);
  if (!tpl) return 0;
  HWND bar = WinCreateWindow(frame, WC_MENU, const_cast<PSZ>(""), MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP,
                             FID_MENU, nullptr, nullptr);
  if (bar) fill_from_template(bar, tpl->items, 0);
  return bar;
}

bool menu_popup(HWND menu, HWND owner, LONG x, LONG y, bool keyboard) {
  MenuState* st = menu_state(menu);
  if (!st) return false;
  enter_mode(menu, owner, keyboard, true);
  if (!M().on) return false;
  SIZEL sz = pulldown_size(*st);
  show_pulldown(menu, x, y, y);
  (void)sz;
  if (keyboard) set_sel(menu, next_selectable(*st, -1, 1));
  return true;
}

bool menu_translate(QMSG* q) {
  Mode& m = M();
  if (!m.on || !WinIsWindow(0, m.root)) return false;
  q->hwnd = m.root;
  return true;
}

bool menu_keyboard_entry(QMSG* q) {
  USHORT fl = SHORT1FROMMP(q->mp1), ch = SHORT1FROMMP(q->mp2), vk = SHORT2FROMMP(q->mp2);
  bool up = fl & KC_KEYUP;
  bool shifts = fl & (KC_SHIFT | KC_CTRL | KC_ALT);
  bool f10 = !up && (fl & KC_VIRTUALKEY) && vk == VK_F10 && !shifts;
  bool alt_up = up && (fl & KC_LONEKEY) && (fl & KC_VIRTUALKEY) && (vk == VK_ALT || vk == VK_ALTGRAF);
  bool alt_char = !up && (fl & KC_ALT) && !(fl & KC_CTRL) && ch > 0x20 && ch < 0x80 &&
                  std::isalnum(static_cast<unsigned char>(ch));
  if (!(f10 || alt_up || alt_char)) return false;
  for (HWND f = frame_of(q->hwnd); f; f = frame_of(WinQueryWindow(f, QW_PARENT))) {
    HWND bar = WinWindowFromID(f, FID_MENU);
    if (!bar || !is_bar(bar) || !WinIsWindowVisible(bar) || !WinIsWindowEnabled(bar)) continue;
    if (alt_char) {
      MenuState* st = menu_state(bar);
      if (!st || mnemonic_index(*st, static_cast<unsigned char>(ch)) < 0) continue;
    }
    q->hwnd = bar;
    return true;
  }
  return false;
}

USHORT menu_mode_item() {
  Mode& m = M();
  if (!m.on || m.open.empty()) return 0;
  MenuState* st = menu_state(m.open.back());
  if (!st || st->sel < 0 || size_t(st->sel) >= st->items.size()) return 0;
  return st->items[size_t(st->sel)].id;
}

bool menu_mode_active() { return M().on; }
void menu_end_mode() { end_mode(); }

void menu_pressed(const QMSG& q) {
  Mode& m = M();
  if (m.on && std::find(m.open.begin(), m.open.end(), q.hwnd) == m.open.end()) end_mode();
}

}  // namespace pl::frm

using namespace pl::frm;

PL_EXTERN_C_BEGIN

PLAPI HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, USHORT idMenu) {
  FrameState* fs = frame_state(hwndFrame);
  if (!fs || !pl::res::find_menu(hmod, idMenu)) return 0;
  if (HWND old = WinWindowFromID(hwndFrame, FID_MENU)) WinDestroyWindow(old);
  HWND bar = menu_from_template(hwndFrame, hmod, idMenu);
  if (!bar) return 0;
  fs->fcf |= FCF_MENU;
  WinShowWindow(bar, TRUE);
  WinSendMsg(hwndFrame, WM_FORMATFRAME, 0, 0);
  return bar;
}

PL_EXTERN_C_END
