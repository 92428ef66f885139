// What the standard controls share: class registration at WinInitialize,
// presentation parameters, notifications, dialog order and the drawing
// helpers of controls_internal.h.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "controls_internal.h"
#include "gpi/gpi_internal.h"
#include "win/win_internal.h"

namespace pl::ctl {

namespace {

void register_all(HAB hab) {
  register_buttons(hab);
  register_statics(hab);
  register_entryfields(hab);
  register_listboxes(hab);
  register_scrollbars(hab);
  register_comboboxes(hab);
}

struct Registrar {
  Registrar() { pl::win::add_system_classes(register_all); }
} g_registrar;

constexpr ULONG kMaxPresParam = 256;  // bytes of one presentation parameter value

HWND parent_of(HWND hwnd) {
  HWND p = WinQueryWindow(hwnd, QW_PARENT);
  return (p == HWND_DESKTOP || p == HWND_OBJECT) ? 0 : p;
}

}  // namespace

uint32_t pres_colour(HWND hwnd, ULONG rgb_id, ULONG index_id, uint32_t fallback, bool inherit) {
  for (HWND h = hwnd; h; h = inherit ? parent_of(h) : 0) {
    for (ULONG id : {rgb_id, index_id}) {
      LONG v = 0;
      uint32_t rgb = 0;
      if (pl::win::pres_query(h, id, &v, sizeof v) == sizeof v && gpi::presparam_rgb(id, &v, sizeof v, rgb))
        return rgb;
    }
  }
  return fallback;
}

MRESULT notify(HWND hwnd, USHORT code, MPARAM mp2) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (!owner) return 0;
  return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id_of(hwnd), code), mp2);
}

USHORT id_of(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

std::string text_of(HWND hwnd) {
  SHORT n = WinQueryWindowTextLength(hwnd);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  SHORT got = WinQueryWindowText(hwnd, SHORT(n + 1), s.data());
  s.resize(size_t(std::max<SHORT>(got, 0)));
  return s;
}

bool enabled(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_DISABLED) == 0; }

void redraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

std::vector<HWND> siblings(HWND hwnd) {
  std::vector<HWND> out;
  HWND p = WinQueryWindow(hwnd, QW_PARENT);
  if (!p) return out;
  HENUM e = WinBeginEnumWindows(p);
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) out.push_back(h);
  WinEndEnumWindows(e);
  // Handles grow with every window made, so their order is the order of
  // creation: the order of the template, whatever z-order the windows took.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<HWND> group_of(HWND hwnd) {
  std::vector<HWND> all = siblings(hwnd);
  auto me = std::find(all.begin(), all.end(), hwnd);
  if (me == all.end()) return {hwnd};
  auto first = me;
  while (first != all.begin() && !(WinQueryWindowULong(*first, QWL_STYLE) & WS_GROUP)) --first;
  auto last = me + 1;
  while (last != all.end() && !(WinQueryWindowULong(*last, QWL_STYLE) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

bool mnemonic_matches(const std::string& text, unsigned char c) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '~') continue;
    if (text[i + 1] == '~') {  // "~~" is a tilde
      ++i;
      continue;
    }
    return std::tolower(static_cast<unsigned char>(text[i + 1])) == std::tolower(c);
  }
  return false;
}

// ---- drawing ------------------------------------------------------------------

Painter::Painter(HWND hwnd) {
  hps_ = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  if (!hps_) return;
  GpiCreateLogColorTable(hps_, 0, LCOLF_RGB, 0, 0, nullptr);
  WinQueryWindowRect(hwnd, &bounds_);
}

Painter::~Painter() {
  if (hps_) WinEndPaint(hps_);
}

void fill(HPS hps, const RECTL& r, uint32_t rgb) {
  if (r.xLeft >= r.xRight || r.yBottom >= r.yTop) return;
  RECTL c = r;
  WinFillRect(hps, &c, LONG(rgb));
}

void edge(HPS hps, const RECTL& r, uint32_t tl, uint32_t br) {
  if (r.xRight - r.xLeft < 1 || r.yTop - r.yBottom < 1) return;
  fill(hps, {r.xLeft, r.yTop - 1, r.xRight, r.yTop}, tl);        // top
  fill(hps, {r.xLeft, r.yBottom, r.xLeft + 1, r.yTop}, tl);      // left
  fill(hps, {r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, br);  // bottom
  fill(hps, {r.xRight - 1, r.yBottom, r.xRight, r.yTop}, br);    // right
}

void raised(HPS hps, const RECTL& r) {
  edge(hps, r, kLight, kDarkShadow);
  edge(hps, inset(r, 1, 1), kFace, kShadow);
}

void sunken(HPS hps, const RECTL& r) {
  edge(hps, r, kShadow, kLight);
  edge(hps, inset(r, 1, 1), kDarkShadow, kFace);
}

void focus_rect(HPS hps, const RECTL& r) {
  // Every other pel, inverted, so it shows on any ground.
  GpiSetMix(hps, FM_INVERT);
  auto dot = [&](LONG x, LONG y) {
    POINTL p{x, y};
    GpiSetPel(hps, &p);
  };
  for (LONG x = r.xLeft; x < r.xRight; x += 2) {
    dot(x, r.yBottom);
    dot(x, r.yTop - 1);
  }
  for (LONG y = r.yBottom + 2; y < r.yTop - 1; y += 2) {
    dot(r.xLeft, y);
    dot(r.xRight - 1, y);
  }
  GpiSetMix(hps, FM_OVERPAINT);
}

void text(HPS hps, const std::string& s, const RECTL& r, uint32_t rgb, USHORT flags) {
  if (s.empty()) return;
  RECTL c = r;
  WinDrawText(hps, LONG(s.size()), const_cast<PCH>(s.data()), &c, LONG(rgb), 0, flags);
}

void etched_text(HPS hps, const std::string& s, const RECTL& r, USHORT flags) {
  text(hps, s, RECTL{r.xLeft + 1, r.yBottom - 1, r.xRight + 1, r.yTop - 1}, kLight, flags);
  text(hps, s, r, kDisabledText, flags);
}

LONG text_width(HPS hps, const char* s, LONG n) {
  if (n <= 0) return 0;
  POINTL box[TXTBOX_COUNT];
  if (!GpiQueryTextBox(hps, n, const_cast<PCH>(s), TXTBOX_COUNT, box)) return 0;
  return box[TXTBOX_CONCAT].x;
}

FONTMETRICS metrics(HPS hps) {
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  return fm;
}

const gpi::Font* window_font(HWND hwnd) {
  for (HWND h = hwnd; h; h = parent_of(h)) {
    char name[64] = {};
    ULONG n = pl::win::pres_query(h, PP_FONTNAMESIZE, name, sizeof name - 1);
    if (!n) continue;
    name[std::min<ULONG>(n, sizeof name - 1)] = 0;
    if (const gpi::Font* f = gpi::font_find(name)) return f;
    break;  // a name that gives no font: the system font, as painting does
  }
  return gpi::font_system();
}

LONG line_height(HWND hwnd) {
  const gpi::Font* f = window_font(hwnd);
  return f ? f->line_height() : 16;
}

}  // namespace pl::ctl

using namespace pl::ctl;

// ---- presentation parameters ------------------------------------------------------

namespace {

// WM_PRESPARAMCHANGED to the window and to the descendants that inherit the
// parameter from it (those without a value of their own).
void tell_changed(HWND hwnd, ULONG id) {
  WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), 0);
  std::vector<HWND> kids;
  HENUM e = WinBeginEnumWindows(hwnd);
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) kids.push_back(h);
  WinEndEnumWindows(e);
  for (HWND k : kids)
    if (WinIsWindow(0, k) && !pl::win::pres_query(k, id, nullptr, 0)) tell_changed(k, id);
}

}  // namespace

PLAPI BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cb, PVOID value) {
  if (cb > kMaxPresParam || (!value && cb)) return FALSE;
  if (!pl::win::pres_set(hwnd, id, value, cb)) return FALSE;
  tell_changed(hwnd, id);
  // Children that inherit it draw anew as well.
  WinInvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

PLAPI ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG found, ULONG cb, PVOID buf, ULONG fs) {
  if (found) *found = 0;
  if (!buf || !cb || !WinIsWindow(0, hwnd)) return 0;
  struct Want {
    ULONG id;
    bool index;
  };
  const Want wants[] = {{id1, (fs & QPF_ID1COLORINDEX) != 0}, {id2, (fs & QPF_ID2COLORINDEX) != 0}};
  for (HWND h = hwnd; h && h != HWND_DESKTOP && h != HWND_OBJECT;
       h = (fs & QPF_NOINHERIT) ? 0 : WinQueryWindow(h, QW_PARENT)) {
    for (const Want& w : wants) {
      if (!w.id) continue;
      uint8_t tmp[kMaxPresParam];
      ULONG n = pl::win::pres_query(h, w.id, tmp, sizeof tmp);
      if (!n) continue;
      n = std::min<ULONG>(n, sizeof tmp);
      if (w.index) {
        uint32_t rgb = 0;
        if (n != 4 || !pl::gpi::presparam_rgb(w.id, tmp, 4, rgb)) continue;
        std::memcpy(tmp, &rgb, 4);
      }
      ULONG c = std::min(n, cb);
      std::memcpy(buf, tmp, c);
      if (found) *found = w.id;
      return c;
    }
  }
  return 0;
}
