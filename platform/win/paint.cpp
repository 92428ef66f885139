// Painting: update regions, WM_PAINT and WM_ERASEBACKGROUND, presentation
// spaces on windows, and presenting what was drawn to the display.
//
// A window's presentation space draws into its top-level's pixel buffer,
// clipped to the window, its ancestors and the siblings in front of it at
// every level (and to its children when it has WS_CLIPCHILDREN). What is
// drawn is collected per top-level as one dirty rectangle and presented when
// the drawing ends (WinEndPaint, WinReleasePS, WinUpdateWindow), when the
// queue has nothing else to do, and when the visible regions unlock.
//
// Update regions are kept per window in window coordinates. Invalidating a
// window includes its descendants when asked to, and always when the window
// lacks WS_CLIPCHILDREN (its painting covers them, so they must paint
// again). WM_PAINT goes to invalid windows when nothing is posted and no
// input waits, parents before their children.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "gpi/gpi_internal.h"
#include "pl_gpi.h"
#include "win_internal.h"

namespace pl::win {
namespace {

using gpi::rect_empty;
using gpi::rect_intersect;
using gpi::rect_offset;
using gpi::Region;

struct PaintState {
  Region update;  // window coordinates
};

struct WindowPs {
  HWND hwnd = 0;
  HWND top = 0;  // top-level it drew on last
  bool from_begin_paint = false;
  bool painting = false;  // between WinBeginPaint and WinEndPaint
  Region paint;           // window coordinates: what WinBeginPaint allows
};

// Guarded by state_mutex().
struct Paint {
  std::set<HWND> invalid;       // windows whose update region is not empty
  std::map<HWND, RECTL> dirty;  // top-level -> drawn, not yet presented (buffer coordinates)
  std::map<HPS, WindowPs> ps;
};

Paint& P() {
  static Paint* p = new Paint;
  return *p;
}

PaintState& state_of(Window& w) {
  if (!w.paint) w.paint = std::make_shared<PaintState>();
  return *std::static_pointer_cast<PaintState>(w.paint);
}

bool is_root(HWND h) { return h == HWND_DESKTOP || h == HWND_OBJECT; }

// Where a window's (0, 0) lies in its top-level's buffer; false when the
// window is not inside a top-level. Mutex held.
bool place_in_top(HWND hwnd, POINTL& origin, HWND& top) {
  top = toplevel_of(hwnd);
  if (!top) return false;
  origin = POINTL{0, 0};
  for (Window* w = find(hwnd); w && w->hwnd != top; w = find(w->parent)) {
    origin.x += w->x;
    origin.y += w->y;
  }
  return true;
}

RECTL bounds_at(const Window& w, LONG x, LONG y) { return RECTL{x, y, x + w.cx, y + w.cy}; }

// The part of the top-level's buffer a window may draw on. Mutex held.
Region visible_region(HWND hwnd) {
  POINTL o;
  HWND top;
  Window* w = find(hwnd);
  if (!w || !visible_chain(hwnd) || !place_in_top(hwnd, o, top)) return Region();
  Region r(bounds_at(*w, o.x, o.y));
  if (hwnd == top) r = Region(RECTL{0, 0, w->cx, w->cy});
  HWND cur = hwnd;
  POINTL co = o;
  while (cur != top) {
    Window* c = find(cur);
    Window* p = c ? find(c->parent) : nullptr;
    if (!p) return Region();
    POINTL po{co.x - c->x, co.y - c->y};
    r.intersect(p->hwnd == top ? RECTL{0, 0, p->cx, p->cy} : bounds_at(*p, po.x, po.y));
    for (HWND s : p->children) {  // front first: those before `cur` are in front of it
      if (s == cur) break;
      Window* sw = find(s);
      if (sw && (sw->style & WS_VISIBLE)) r.subtract(bounds_at(*sw, po.x + sw->x, po.y + sw->y));
    }
    cur = p->hwnd;
    co = po;
  }
  if (w->style & WS_CLIPCHILDREN)
    for (HWND ch : w->children) {
      Window* cw = find(ch);
      if (cw && (cw->style & WS_VISIBLE)) r.subtract(bounds_at(*cw, o.x + cw->x, o.y + cw->y));
    }
  return r;
}

void wake_owner(Window& w) {
  if (w.queue && w.queue != current_queue()) wake(*w.queue);
}

// Adds `r` (window coordinates; null: all of it) to the update region. Mutex held.
void invalidate(HWND hwnd, const RECTL* r, bool children) {
  Window* w = find(hwnd);
  if (!w || !visible_chain(hwnd)) return;
  RECTL all{0, 0, w->cx, w->cy};
  RECTL want = r ? rect_intersect(*r, all) : all;
  if (rect_empty(want)) return;
  state_of(*w).update.unite(want);
  P().invalid.insert(hwnd);
  wake_owner(*w);
  if (!children && (w->style & WS_CLIPCHILDREN)) return;
  std::vector<HWND> kids = w->children;
  for (HWND ch : kids) {
    Window* cw = find(ch);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECTL in_child = rect_offset(want, -cw->x, -cw->y);
    invalidate(ch, &in_child, children);
  }
}

void validate(HWND hwnd, const RECTL* r, bool children) {
  Window* w = find(hwnd);
  if (!w) return;
  PaintState& st = state_of(*w);
  if (r)
    st.update.subtract(*r);
  else
    st.update.clear();
  if (st.update.empty()) P().invalid.erase(hwnd);
  if (!children) return;
  for (HWND ch : w->children) {
    Window* cw = find(ch);
    if (!cw) continue;
    if (r) {
      RECTL in_child = rect_offset(*r, -cw->x, -cw->y);
      validate(ch, &in_child, true);
    } else {
      validate(ch, nullptr, true);
    }
  }
}

void invalidate_desktop() {
  Window* d = find(HWND_DESKTOP);
  if (!d) return;
  std::vector<HWND> tops = d->children;
  for (HWND t : tops)
    if (is_local(t)) invalidate(t, nullptr, true);
}

int depth(HWND h) {
  int n = 0;
  for (Window* w = find(h); w && !is_root(w->hwnd); w = find(w->parent)) ++n;
  return n;
}

bool within(HWND h, HWND filter) {
  for (Window* w = find(h); w; w = find(w->parent)) {
    if (w->hwnd == filter) return true;
    if (is_root(w->hwnd)) break;
  }
  return false;
}

// ---- presenting -------------------------------------------------------------

void mark_dirty(HWND top, const RECTL& r) {
  auto it = P().dirty.find(top);
  if (it == P().dirty.end()) {
    P().dirty.emplace(top, r);
    return;
  }
  RECTL& d = it->second;
  d = RECTL{std::min(d.xLeft, r.xLeft), std::min(d.yBottom, r.yBottom), std::max(d.xRight, r.xRight),
            std::max(d.yTop, r.yTop)};
}

// Presents what was drawn on one top-level (0: every one). Mutex not held.
void flush(HWND only) {
  if (gpi::vis_locked()) return;
  std::vector<std::pair<HWND, RECTL>> todo;
  {
    Lock l(state_mutex());
    auto& d = P().dirty;
    for (auto it = d.begin(); it != d.end();) {
      if (only && it->first != only) {
        ++it;
        continue;
      }
      todo.push_back(*it);
      it = d.erase(it);
    }
  }
  for (auto& [top, r] : todo) present(top, r);
}

// ---- window presentation spaces -----------------------------------------------

void refresh_ps(gpi::PresentationSpace& ps) {
  Lock l(state_mutex());
  auto it = P().ps.find(ps.handle);
  Window* w = it == P().ps.end() ? nullptr : find(it->second.hwnd);
  POINTL o;
  HWND top;
  Window* t = nullptr;
  if (w && place_in_top(it->second.hwnd, o, top)) t = find(top);
  if (!t || t->pixels.pels.empty()) {
    ps.surface = gpi::Surface{};
    ps.clip.clear();
    return;
  }
  PixelBuffer& px = t->pixels;
  ps.surface = gpi::Surface{px.pels.data(), px.stride, px.cx, px.cy, false};
  ps.origin = o;
  ps.clip = visible_region(it->second.hwnd);
  if (it->second.painting) {
    Region allowed = it->second.paint;
    allowed.offset(o.x, o.y);
    ps.clip.intersect(allowed);
  }
  it->second.top = top;
}

HPS new_window_ps(HWND hwnd, bool from_begin_paint) {
  HPS hps = gpi::ps_new(gpi::PsKind::window);
  {
    Lock l(state_mutex());
    WindowPs info;
    info.hwnd = hwnd;
    info.from_begin_paint = from_begin_paint;
    P().ps[hps] = info;
  }
  gpi::PresentationSpace* ps = gpi::ps_get(hps);
  if (!ps) return NULLHANDLE;
  ps->hwnd = hwnd;
  ps->refresh = refresh_ps;
  ps->damaged = [hps](const RECTL& r) {
    Lock l(state_mutex());
    auto it = P().ps.find(hps);
    if (it != P().ps.end() && it->second.top) mark_dirty(it->second.top, r);
  };
  // The window's font, from its presentation parameters or its ancestors'.
  char font[64] = {};
  for (HWND h = hwnd; h && !is_root(h);) {
    ULONG n = pres_query(h, PP_FONTNAMESIZE, font, sizeof font - 1);
    if (n) {
      font[std::min<ULONG>(n, sizeof font - 1)] = 0;
      gpi::ps_set_font(hps, font);
      break;
    }
    Lock l(state_mutex());
    Window* w = find(h);
    h = w ? w->parent : 0;
  }
  refresh_ps(*ps);
  return hps;
}

bool release_window_ps(HPS hps) {
  HWND top = 0;
  {
    Lock l(state_mutex());
    auto it = P().ps.find(hps);
    if (it == P().ps.end()) return false;
    top = it->second.top;
    P().ps.erase(it);
  }
  gpi::ps_free(hps);
  if (top) flush(top);
  return true;
}

// The window's background: its background colour presentation parameter,
// else white.
uint32_t background_of(HWND hwnd) {
  uint32_t rgb = 0xFFFFFF;
  for (ULONG id : {ULONG(PP_BACKGROUNDCOLOR), ULONG(PP_BACKGROUNDCOLORINDEX)}) {
    LONG v;
    if (pres_query(hwnd, id, &v, sizeof v) == sizeof v && gpi::presparam_rgb(id, &v, sizeof v, rgb)) break;
  }
  return rgb;
}

// ---- what the core calls --------------------------------------------------------

HWND hook_invalid_window(HMQ hmq, HWND filter) {
  flush(0);  // the queue is idle: show what was drawn
  Lock l(state_mutex());
  HWND best = 0;
  int best_depth = 0;
  for (auto it = P().invalid.begin(); it != P().invalid.end();) {
    Window* w = find(*it);
    if (!w || state_of(*w).update.empty()) {
      it = P().invalid.erase(it);
      continue;
    }
    HWND h = *it++;
    if (!w->queue || w->queue->hmq != hmq || !visible_chain(h)) continue;
    if (filter && !within(h, filter)) continue;
    int d = depth(h);
    if (!best || d < best_depth) {
      best = h;
      best_depth = d;
    }
  }
  return best;
}

void hook_window_changed(HWND hwnd, const RECTL& old_screen, bool was_visible) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) return;
  bool now_visible = visible_chain(hwnd);
  if (w->parent == HWND_DESKTOP) {
    // The backend moves and restacks surfaces itself; a top-level paints
    // again when it appears or changes size.
    bool resized =
        old_screen.xRight - old_screen.xLeft != w->cx || old_screen.yTop - old_screen.yBottom != w->cy;
    if (now_visible && (!was_visible || resized)) invalidate(hwnd, nullptr, true);
    return;
  }
  HWND parent = w->parent;
  RECTL now = bounds_at(*w, w->x, w->y);
  RECTL pscreen;
  if (!screen_rect(parent, &pscreen)) return;
  if (was_visible) {
    RECTL old = rect_offset(old_screen, -pscreen.xLeft, -pscreen.yBottom);
    invalidate(parent, &old, true);
  }
  if (now_visible) invalidate(parent, &now, true);
}

void hook_window_destroyed(HWND hwnd) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) return;
  if (w->parent != HWND_DESKTOP && (w->style & WS_VISIBLE) && visible_chain(w->parent)) {
    // What it covered shows again. The window itself (still among the
    // parent's children) is invalidated with the rest and dropped below.
    RECTL r = bounds_at(*w, w->x, w->y);
    invalidate(w->parent, &r, true);
  }
  P().invalid.erase(hwnd);
  P().dirty.erase(hwnd);
}

MRESULT hook_default_paint(HWND hwnd) {
  RECTL r;
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
  if (!hps) return 0;
  if (WinSendMsg(hwnd, WM_ERASEBACKGROUND, MPFROMLONG(hps), MPFROMP(&r))) {
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    WinFillRect(hps, &r, LONG(background_of(hwnd)));
  }
  WinEndPaint(hps);
  return 0;
}

HPS hook_get_ps(HWND hwnd) { return WinGetPS(hwnd); }
void hook_vis_unlocked() { flush(0); }

const bool registered = [] {
  PaintHooks& h = paint_hooks();
  h.invalid_window = hook_invalid_window;
  h.window_changed = hook_window_changed;
  h.window_destroyed = hook_window_destroyed;
  h.default_paint = hook_default_paint;
  gpi::WindowHooks g;
  g.get_ps = hook_get_ps;
  g.release_ps = release_window_ps;
  g.vis_unlocked = hook_vis_unlocked;
  gpi::set_window_hooks(g);
  return true;
}();

}  // namespace
}  // namespace pl::win

using namespace pl::win;

PL_EXTERN_C_BEGIN

PLAPI HPS WinGetPS(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) return WinGetScreenPS(HWND_DESKTOP);
  {
    Lock l(state_mutex());
    if (!find(hwnd) || is_root(hwnd)) return NULLHANDLE;
  }
  return new_window_ps(hwnd, false);
}

PLAPI HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL paint) {
  Region update;
  {
    Lock l(state_mutex());
    Window* w = find(hwnd);
    if (!w || is_root(hwnd)) return NULLHANDLE;
    if (hps) {
      auto it = P().ps.find(hps);
      if (it == P().ps.end() || it->second.hwnd != hwnd) return NULLHANDLE;
    }
    PaintState& st = state_of(*w);
    update = st.update;
    st.update.clear();
    P().invalid.erase(hwnd);
  }
  if (!hps) hps = new_window_ps(hwnd, true);
  if (!hps) return NULLHANDLE;
  {
    Lock l(state_mutex());
    auto it = P().ps.find(hps);
    if (it == P().ps.end()) return NULLHANDLE;
    it->second.painting = true;
    it->second.paint = update;
  }
  if (paint) *paint = update.bounds();
  return hps;
}

PLAPI BOOL WinEndPaint(HPS hps) {
  HWND top = 0;
  bool owned = false;
  {
    Lock l(state_mutex());
    auto it = P().ps.find(hps);
    if (it == P().ps.end() || !it->second.painting) return FALSE;
    it->second.painting = false;
    it->second.paint.clear();
    owned = it->second.from_begin_paint;
    top = it->second.top;
  }
  if (owned) return release_window_ps(hps) ? TRUE : FALSE;
  if (top) flush(top);
  return TRUE;
}

PLAPI BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren) {
  Lock l(state_mutex());
  if (hwnd == HWND_DESKTOP) {
    invalidate_desktop();
    return TRUE;
  }
  if (!find(hwnd) || is_root(hwnd)) return FALSE;
  invalidate(hwnd, rect, includeChildren != FALSE);
  return TRUE;
}

PLAPI BOOL WinValidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren) {
  Lock l(state_mutex());
  if (hwnd == HWND_DESKTOP) {
    if (Window* d = find(HWND_DESKTOP))
      for (HWND t : std::vector<HWND>(d->children))
        if (is_local(t)) validate(t, nullptr, true);
    return TRUE;
  }
  if (!find(hwnd) || is_root(hwnd)) return FALSE;
  validate(hwnd, rect, includeChildren != FALSE);
  return TRUE;
}

PLAPI BOOL WinQueryUpdateRect(HWND hwnd, PRECTL rect) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || is_root(hwnd)) return FALSE;
  const Region& u = state_of(*w).update;
  if (rect) *rect = u.bounds();
  return u.empty() ? FALSE : TRUE;
}

PLAPI BOOL WinUpdateWindow(HWND hwnd) {
  std::vector<std::pair<int, HWND>> todo;
  HWND top = 0;
  {
    Lock l(state_mutex());
    if (!find(hwnd) || is_root(hwnd)) return FALSE;
    top = toplevel_of(hwnd);
    for (HWND h : P().invalid)
      if (within(h, hwnd) && visible_chain(h)) todo.emplace_back(depth(h), h);
  }
  // Parents first, so that children paint over them.
  std::stable_sort(todo.begin(), todo.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [d, h] : todo) {
    bool still;
    {
      Lock l(state_mutex());
      Window* w = find(h);
      still = w && !state_of(*w).update.empty();
    }
    if (still) WinSendMsg(h, WM_PAINT, 0, 0);
  }
  flush(top);
  return TRUE;
}

PL_EXTERN_C_END
