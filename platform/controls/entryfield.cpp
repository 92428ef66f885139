// Entry fields (WC_ENTRYFIELD): one line of text with a cursor and a
// selection, a text limit and a read-only state.
//
// ES_MARGIN draws a sunken border round the text, kMargin pels wide. The
// window grows by that margin on every side when it is made, so that the
// rectangle a template gives is the text's (a field one character high
// still shows a whole line).
//
// Typing inserts (or overwrites, after Insert) at the cursor, replacing the
// selection; it is refused with an alarm and EN_OVERFLOW when the text would
// pass its limit, and with an alarm when the field is read-only. Left, Right,
// Home and End move the cursor (with Shift they extend the selection),
// Backspace and Delete delete. Keys the field does not use go on to its
// owner. EN_CHANGE follows every change of the text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "controls_internal.h"

namespace pl::ctl {
namespace {

constexpr LONG kMargin = 3;  // ES_MARGIN: 2-pel sunken border and 1 pel of ground
constexpr LONG kPad = 1;     // between the text area's edge and the first character
constexpr int kMaxLimit = 0x7FFF;

struct Field {
  std::string text;
  int limit = ENTRYFIELD_DEFLIMIT;
  int cursor = 0;
  int anchor = 0;  // the selection runs from anchor to cursor
  int first = 0;   // first character shown
  bool readonly = false;
  bool insert = true;
  bool changed = false;
  bool focus = false;
  bool tracking = false;
  int sel_lo() const { return std::min(anchor, cursor); }
  int sel_hi() const { return std::max(anchor, cursor); }
};

ULONG style_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
LONG margin_of(HWND hwnd) { return (style_of(hwnd) & ES_MARGIN) ? kMargin : 0; }

RECTL text_area(HWND hwnd) {
  RECTL r;
  WinQueryWindowRect(hwnd, &r);
  LONG m = margin_of(hwnd);
  return inset(r, m, m);
}

// What is shown for the text (ES_UNREADABLE hides it).
std::string shown(HWND hwnd, const Field& f) {
  if (style_of(hwnd) & ES_UNREADABLE) return std::string(f.text.size(), '*');
  return f.text;
}

// Measures with the window's font.
struct Measure {
  HPS hps;
  explicit Measure(HWND hwnd) : hps(WinGetPS(hwnd)) {}
  ~Measure() {
    if (hps) WinReleasePS(hps);
  }
  LONG width(const std::string& s, int from, int to) const {
    return hps ? text_width(hps, s.data() + from, to - from) : 0;
  }
};

// Makes the cursor visible by moving the first character shown.
void scroll_to_cursor(HWND hwnd, Field& f) {
  f.first = std::clamp(f.first, 0, int(f.text.size()));
  if (f.cursor < f.first) {
    f.first = f.cursor;
    return;
  }
  RECTL a = text_area(hwnd);
  LONG room = a.xRight - a.xLeft - 2 * kPad - 1;
  Measure m(hwnd);
  std::string s = shown(hwnd, f);
  while (f.first < f.cursor && m.width(s, f.first, f.cursor) > room) ++f.first;
}

int hit(HWND hwnd, const Field& f, LONG x) {
  RECTL a = text_area(hwnd);
  Measure m(hwnd);
  std::string s = shown(hwnd, f);
  LONG pen = a.xLeft + kPad;
  for (int i = f.first; i < int(s.size()); ++i) {
    LONG w = m.width(s, i, i + 1);
    if (x < pen + w / 2) return i;
    pen += w;
  }
  return int(s.size());
}

void changed(HWND hwnd, Field& f) {
  f.changed = true;
  scroll_to_cursor(hwnd, f);
  redraw(hwnd);
  notify(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
}

void refuse(HWND hwnd, bool overflow) {
  WinAlarm(HWND_DESKTOP, WA_WARNING);
  if (overflow) notify(hwnd, EN_OVERFLOW, MPFROMHWND(hwnd));
}

void delete_selection(Field& f) {
  int lo = f.sel_lo(), hi = f.sel_hi();
  f.text.erase(size_t(lo), size_t(hi - lo));
  f.cursor = f.anchor = lo;
}

void type(HWND hwnd, Field& f, char c) {
  if (f.readonly) return refuse(hwnd, false);
  int sel = f.sel_hi() - f.sel_lo();
  bool over = !f.insert && sel == 0 && f.cursor < int(f.text.size());
  int grows = over ? 0 : 1 - sel;  // how much longer the text gets
  if (grows > 0 && int(f.text.size()) + grows > f.limit) return refuse(hwnd, true);
  if (sel) delete_selection(f);
  if (over)
    f.text[size_t(f.cursor)] = c;
  else
    f.text.insert(size_t(f.cursor), 1, c);
  f.anchor = ++f.cursor;
  changed(hwnd, f);
}

void erase(HWND hwnd, Field& f, bool before) {
  if (f.readonly) return refuse(hwnd, false);
  if (f.sel_lo() != f.sel_hi()) {
    delete_selection(f);
  } else if (before && f.cursor > 0) {
    f.text.erase(size_t(--f.cursor), 1);
    f.anchor = f.cursor;
  } else if (!before && f.cursor < int(f.text.size())) {
    f.text.erase(size_t(f.cursor), 1);
  } else {
    return;
  }
  changed(hwnd, f);
}

void move_to(HWND hwnd, Field& f, int pos, bool extend) {
  f.cursor = std::clamp(pos, 0, int(f.text.size()));
  if (!extend) f.anchor = f.cursor;
  scroll_to_cursor(hwnd, f);
  redraw(hwnd);
}

void set_text(HWND hwnd, Field& f, std::string t) {
  if (t == f.text) return;
  f.text = std::move(t);
  f.cursor = f.anchor = f.first = 0;
  changed(hwnd, f);
}

// Cursor keys: where each one takes the cursor.
struct Motion {
  USHORT vk;
  int (*to)(const Field&);
};
constexpr Motion kMotions[] = {
    {VK_LEFT, [](const Field& f) { return f.cursor - 1; }},
    {VK_RIGHT, [](const Field& f) { return f.cursor + 1; }},
    {VK_HOME, [](const Field&) { return 0; }},
    {VK_END, [](const Field& f) { return int(f.text.size()); }},
};

bool on_key(HWND hwnd, Field& f, const Key& k) {
  if (k.up()) return false;
  if (k.is_char() && !k.ctrl() && !k.alt()) {
    type(hwnd, f, char(k.ch));
    return true;
  }
  if (!(k.flags & KC_VIRTUALKEY) || k.alt()) return false;
  for (const Motion& m : kMotions) {
    if (k.vk != m.vk) continue;
    move_to(hwnd, f, m.to(f), k.shift());
    return true;
  }
  switch (k.vk) {
    case VK_BACKSPACE:
      erase(hwnd, f, true);
      return true;
    case VK_DELETE:
      erase(hwnd, f, false);
      return true;
    case VK_INSERT:
      f.insert = !f.insert;
      return true;
    default:
      return false;
  }
}

// ---- drawing ---------------------------------------------------------------------

MRESULT paint(HWND hwnd, Field& f) {
  Painter p(hwnd);
  if (!p) return 0;
  HPS hps = p.hps();
  RECTL r = p.bounds();
  uint32_t ground = pres_colour(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX,
                                f.readonly ? kFace : kFieldGround, false);
  uint32_t fg = enabled(hwnd) ? pres_colour(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, kText, false)
                              : kDisabledText;
  if (margin_of(hwnd)) {
    sunken(hps, r);
    r = inset(r, 2, 2);
  }
  fill(hps, r, ground);
  RECTL a = text_area(hwnd);
  std::string s = shown(hwnd, f);
  FONTMETRICS fm = metrics(hps);
  LONG lh = fm.lMaxBaselineExt;
  // The line sits in the middle of the text area.
  LONG bottom = a.yBottom + (a.yTop - a.yBottom - lh) / 2;
  RECTL line{a.xLeft + kPad, bottom, a.xRight - kPad, bottom + lh};
  RECTL clip{a.xLeft, std::max(a.yBottom, r.yBottom), a.xRight, std::min(a.yTop, r.yTop)};
  line.yBottom = std::max(line.yBottom, clip.yBottom);
  line.yTop = std::min(line.yTop, clip.yTop);
  // Alignment applies while the whole text fits.
  LONG full = text_width(hps, s.data(), LONG(s.size()));
  LONG room = line.xRight - line.xLeft;
  ULONG align = style_of(hwnd) & (ES_CENTER | ES_RIGHT);
  LONG x0 = line.xLeft;
  if (f.first == 0 && full < room)
    x0 += align == ES_CENTER ? (room - full) / 2 : align == ES_RIGHT ? room - full : 0;
  auto x_of = [&](int i) { return x0 + text_width(hps, s.data() + f.first, i - f.first); };
  int lo = std::max(f.sel_lo(), f.first), hi = f.sel_hi();
  bool show_sel = f.focus && hi > lo;
  RECTL t{x0, line.yBottom, line.xRight, line.yTop};
  std::string vis = s.substr(size_t(f.first));
  text(hps, vis, t, fg, DT_VCENTER);
  if (show_sel) {
    RECTL sel{x_of(lo), line.yBottom, std::min(x_of(hi), line.xRight), line.yTop};
    fill(hps, sel, kSelectGround);
    text(hps, s.substr(size_t(lo), size_t(hi - lo)), sel, kSelectText, DT_VCENTER);
  }
  if (f.focus && enabled(hwnd)) {
    LONG cx = std::min(x_of(f.cursor), line.xRight - 1);
    bool in_sel = show_sel && f.cursor > lo && f.cursor < hi;
    fill(hps, RECTL{cx, line.yBottom, cx + 1, line.yTop}, in_sel ? kSelectText : fg);
  }
  return 0;
}

// ---- window parameters ---------------------------------------------------------------

MRESULT query_params(HWND hwnd, Field& f, MPARAM mp1, MPARAM mp2) {
  auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
  if (!wp) return FALSE;
  if (wp->fsStatus & WPM_TEXT) {
    if (!wp->pszText || wp->cchText == 0) return FALSE;
    size_t n = std::min<size_t>(f.text.size(), size_t(wp->cchText) - 1);
    f.text.copy(wp->pszText, n);
    wp->pszText[n] = 0;
    wp->cchText = USHORT(n);
    USHORT rest = USHORT(wp->fsStatus & ~(WPM_TEXT | WPM_CCHTEXT));
    if (!rest) return TRUE;
  } else if (wp->fsStatus & WPM_CCHTEXT) {
    wp->cchText = USHORT(std::min<size_t>(f.text.size(), 0x7FFF));
    USHORT rest = USHORT(wp->fsStatus & ~WPM_CCHTEXT);
    if (!rest) return TRUE;
  }
  // The rest as every window answers it, without touching the text fields.
  WNDPARAMS other = *wp;
  other.fsStatus &= USHORT(~(WPM_TEXT | WPM_CCHTEXT));
  MRESULT r = WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&other), mp2);
  wp->cbPresParams = other.cbPresParams;
  wp->cbCtlData = other.cbCtlData;
  return r;
}

void grow_by_margin(HWND hwnd) {
  SWP swp{};
  if (!margin_of(hwnd) || !WinQueryWindowPos(hwnd, &swp)) return;
  WinSetWindowPos(hwnd, 0, SHORT(swp.x - kMargin), SHORT(swp.y - kMargin), SHORT(swp.cx + 2 * kMargin),
                  SHORT(swp.cy + 2 * kMargin), SWP_MOVE | SWP_SIZE);
}

MRESULT field_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    auto f = std::make_unique<Field>();
    auto* cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
    if (cs && cs->pszText) f->text = cs->pszText;
    f->readonly = (cs && (cs->flStyle & ES_READONLY)) != 0;
    set_state(hwnd, f.release());
    grow_by_margin(hwnd);
    return FALSE;
  }
  Field* f = state_of<Field>(hwnd);
  if (!f) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_DESTROY:
      if (f->tracking) WinSetCapture(HWND_DESKTOP, 0);
      set_state(hwnd, nullptr);
      delete f;
      return 0;
    case WM_PAINT:
      return paint(hwnd, *f);
    case WM_CHAR:
      if (enabled(hwnd) && on_key(hwnd, *f, key_of(mp1, mp2))) return TRUE;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!enabled(hwnd)) return TRUE;
      if (!f->focus) WinSetFocus(HWND_DESKTOP, hwnd);
      if (!(f = state_of<Field>(hwnd))) return TRUE;
      if (msg == WM_BUTTON1DBLCLK) {  // the whole text
        f->anchor = 0;
        move_to(hwnd, *f, int(f->text.size()), true);
        return TRUE;
      }
      bool extend = (SHORT2FROMMP(mp2) & KC_SHIFT) != 0;
      move_to(hwnd, *f, hit(hwnd, *f, point_of(mp1).x), extend);
      f->tracking = true;
      WinSetCapture(HWND_DESKTOP, hwnd);
      return TRUE;
    }
    case WM_MOUSEMOVE:
      if (f->tracking) {
        int to = hit(hwnd, *f, point_of(mp1).x);
        if (to != f->cursor) move_to(hwnd, *f, to, true);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      if (f->tracking) {
        f->tracking = false;
        WinSetCapture(HWND_DESKTOP, 0);
      }
      return TRUE;
    case WM_SETFOCUS:
      f->focus = mp2 != 0;
      if (f->focus) {  // arriving, the whole text is selected, ready to be typed over
        f->anchor = 0;
        f->cursor = int(f->text.size());
        scroll_to_cursor(hwnd, *f);
      }
      redraw(hwnd);
      notify(hwnd, f->focus ? EN_SETFOCUS : EN_KILLFOCUS, MPFROMHWND(hwnd));
      return 0;
    case WM_ENABLE:
    case WM_PRESPARAMCHANGED:
      redraw(hwnd);
      return 0;
    case WM_SETWINDOWPARAMS: {
      auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
      if (!wp) return FALSE;
      if (wp->fsStatus & WPM_TEXT) {
        std::string t = wp->pszText ? std::string(wp->pszText, strnlen(wp->pszText, wp->cchText)) : "";
        set_text(hwnd, *f, std::move(t));
      }
      return TRUE;
    }
    case WM_QUERYWINDOWPARAMS:
      return query_params(hwnd, *f, mp1, mp2);
    case EM_SETTEXTLIMIT: {
      int n = SHORT(SHORT1FROMMP(mp1));
      if (n <= 0 || n > kMaxLimit) return FALSE;
      f->limit = n;  // a longer text stays whole; typing cannot lengthen it
      return TRUE;
    }
    case EM_QUERYTEXTLIMIT:
      return MRESULT(f->limit);
    case EM_SETREADONLY: {
      bool old = f->readonly;
      f->readonly = mp1 != 0;
      redraw(hwnd);
      return old;
    }
    case EM_QUERYREADONLY:
      return f->readonly;
    case EM_SETINSERTMODE: {
      bool old = f->insert;
      f->insert = mp1 != 0;
      return old;
    }
    case EM_QUERYCHANGED: {
      bool c = f->changed;
      f->changed = false;
      return c;
    }
    case EM_SETSEL: {
      int n = int(f->text.size());
      f->anchor = std::clamp(int(SHORT(SHORT1FROMMP(mp1))), 0, n);
      move_to(hwnd, *f, std::clamp(int(SHORT(SHORT2FROMMP(mp1))), 0, n), true);
      return TRUE;
    }
    case EM_QUERYSEL:
      return MRFROM2SHORT(f->sel_lo(), f->sel_hi());
    case EM_CLEAR:
      if (f->readonly || f->sel_lo() == f->sel_hi()) return FALSE;
      delete_selection(*f);
      changed(hwnd, *f);
      return TRUE;
    case EM_QUERYFIRSTCHAR:
      return MRESULT(f->first);
    case EM_SETFIRSTCHAR: {
      int v = SHORT(SHORT1FROMMP(mp1));
      if (v < 0 || v > int(f->text.size())) return FALSE;
      f->first = v;
      redraw(hwnd);
      notify(hwnd, EN_SCROLL, MPFROMHWND(hwnd));
      return TRUE;
    }
    case WM_QUERYDLGCODE:
      return DLGC_ENTRYFIELD;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_entryfields(HAB hab) {
  WinRegisterClass(hab, WC_ENTRYFIELD, field_proc, CS_PUBLIC, kWindowWords);
}

}  // namespace pl::ctl
