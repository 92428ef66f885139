// Surfaces and presentation: a top-level's pixel buffer, its copy to the
// backend's surface, the surface's place, visibility and stacking, and the
// presentation parameters of windows.
#include <algorithm>
#include <cstring>

#include "state.h"

namespace pl::win {

// ---- pixel buffers and presentation ---------------------------------------

void resize_pixels(Window& w) {
  PixelBuffer& p = w.pixels;
  int32_t ncx = std::max<LONG>(w.cx, 0), ncy = std::max<LONG>(w.cy, 0);
  if (ncx == p.cx && ncy == p.cy) return;
  std::vector<uint32_t> n(size_t(ncx) * size_t(ncy), 0);
  // Keep the old pels anchored at the bottom left (rows are stored top-down).
  int32_t ccx = std::min(ncx, p.cx), ccy = std::min(ncy, p.cy);
  for (int32_t r = 0; r < ccy; ++r) {
    const uint32_t* src = p.pels.data() + size_t(p.cy - 1 - r) * size_t(p.stride);
    uint32_t* dst = n.data() + size_t(ncy - 1 - r) * size_t(ncx);
    std::copy(src, src + ccx, dst);
  }
  p.pels.swap(n);
  p.cx = ncx;
  p.cy = ncy;
  p.stride = ncx;
}

void present(HWND toplevel, const RECTL& dirty) {
  Lock l(state_mutex());
  Window* w = find(toplevel);
  if (!w || w->parent != HWND_DESKTOP || !w->surface || w->lock_count > 0) return;
  RECTL r{std::max<LONG>(dirty.xLeft, 0), std::max<LONG>(dirty.yBottom, 0),
          std::min<LONG>(dirty.xRight, w->pixels.cx), std::min<LONG>(dirty.yTop, w->pixels.cy)};
  if (r.xLeft >= r.xRight || r.yBottom >= r.yTop) return;
  backend::PixelRef ref{w->pixels.pels.data(), w->pixels.stride, w->pixels.cx, w->pixels.cy};
  // The backend copies the pels before it returns, so the lock keeps the
  // buffer stable for exactly as long as it is read.
  backend::current().surface_present(w->surface, ref, r);
}

namespace {

// No visible top-level with a surface lies in front of it.
bool in_front(HWND hwnd) {
  for (HWND h : S().desktop.children) {
    if (h == hwnd) return true;
    Window* o = find(h);
    // A passive window (an indicator) stands over everything without
    // counting: the window behind it is in front all the same.
    if (o && o->surface && !o->passive && (o->style & WS_VISIBLE)) return false;
  }
  return false;
}

// The surface of a window's top-level, 0 when it has none.
backend::SurfaceId surface_of_toplevel(HWND hwnd) {
  Window* t = find(toplevel_of(hwnd));
  return t ? t->surface : 0;
}

}  // namespace

void sync_surface(Lock& l, HWND hwnd, bool place, bool show, bool restack) {
  Window* w = find(hwnd);
  if (!w || w->parent != HWND_DESKTOP || !w->surface) return;
  auto& b = backend::current();
  backend::SurfaceId s = w->surface;
  RECTL r{w->x, w->y, w->x + w->cx, w->y + w->cy};
  bool vis = (w->style & WS_VISIBLE) != 0;
  // The layer's order knows only its own windows; the display's front may
  // hold another program's.
  bool front = restack && in_front(hwnd);
  // Put it above the surface of the next top-level behind it.
  backend::SurfaceId below = 0;
  auto& kids = S().desktop.children;
  auto it = std::find(kids.begin(), kids.end(), hwnd);
  for (auto j = it == kids.end() ? it : it + 1; j != kids.end(); ++j) {
    Window* o = find(*j);
    if (o && o->surface) {
      below = o->surface;
      break;
    }
  }
  bool popup = w->popup;
  l.unlock();
  if (place) b.surface_place(s, r);
  if (show) b.surface_show(s, vis);
  if (restack) b.surface_restack(s, below);
  if (front) b.surface_raise(s);
  l.lock();
  if (show && popup) sync_popup_grab(l);
}

void raise_surface(Lock& l, HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || w->parent != HWND_DESKTOP || !w->surface || !in_front(hwnd)) return;
  backend::SurfaceId s = w->surface;
  l.unlock();
  backend::current().surface_raise(s);
  l.lock();
}

void sync_surface_owner(Lock& l, HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || w->parent != HWND_DESKTOP || !w->surface) return;
  backend::SurfaceId s = w->surface;
  backend::SurfaceId o = w->owner && toplevel_of(w->owner) != hwnd ? surface_of_toplevel(w->owner) : 0;
  l.unlock();
  backend::current().surface_owner(s, o);
  l.lock();
}

void make_popup(HWND hwnd) {
  backend::SurfaceId s;
  {
    Lock l(state_mutex());
    Window* w = find(hwnd);
    if (!w || w->parent != HWND_DESKTOP || !w->surface) return;
    w->popup = true;
    s = w->surface;
  }
  backend::current().surface_popup(s);
}

// While a menu shows on a display shared with other programs, its keys and
// clicks come here (a click on another program's window closes the menu
// rather than reach it). Tied to the pop-ups' visibility, so that every way
// a menu closes gives them back.
void sync_popup_grab(Lock& l) {
  backend::SurfaceId target = 0;
  for (HWND h : S().desktop.children) {
    Window* w = find(h);
    if (!w || !w->popup || !w->surface || !(w->style & WS_VISIBLE)) continue;
    // Held on the window the menu belongs to (its owners up to one that is
    // no pop-up), which stays on screen while pull-downs come and go.
    Window* a = w;
    for (int n = 0; a && a->popup && n < 64; ++n) a = find(toplevel_of(a->owner));
    target = a && a->surface && (a->style & WS_VISIBLE) ? a->surface : w->surface;
    break;
  }
  auto& b = backend::current();
  l.unlock();
  if (target)
    b.grab_input(target);
  else
    b.release_input();
  l.lock();
}

bool pres_set(HWND hwnd, ULONG id, const void* value, ULONG cb) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT || (!value && cb)) return false;
  const auto* p = static_cast<const uint8_t*>(value);
  w->pres[id] = std::vector<uint8_t>(p, p + cb);
  return true;
}

ULONG pres_query(HWND hwnd, ULONG id, void* out, ULONG cb) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) return 0;
  auto it = w->pres.find(id);
  if (it == w->pres.end()) return 0;
  if (out) std::memcpy(out, it->second.data(), std::min<size_t>(cb, it->second.size()));
  return ULONG(it->second.size());
}

void parse_pres(Window& w, const void* pres) {
  if (!pres) return;
  auto* pp = static_cast<const uint8_t*>(pres);
  ULONG total;
  std::memcpy(&total, pp, 4);
  const uint8_t* p = pp + 4;
  const uint8_t* end = p + total;
  // Each record: id, cb, cb bytes. A record that claims more than is left
  // ends the parse.
  while (end - p >= 8) {
    ULONG id, cb;
    std::memcpy(&id, p, 4);
    std::memcpy(&cb, p + 4, 4);
    if (cb > ULONG(end - p - 8)) break;
    w.pres[id] = std::vector<uint8_t>(p + 8, p + 8 + cb);
    p += 8 + cb;
  }
}

}  // namespace pl::win
