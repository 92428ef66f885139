// Positions, sizes, visibility, z-order, minimize/maximize/restore, enabling,
// and the focus and activation with their messages.
#include <algorithm>

#include "remote.h"
#include "state.h"

namespace pl::win {

HWND focus_window() { return S().focus; }

namespace {

// Ancestors of a window (itself first) up to, not including, the desktop.
std::vector<HWND> chain(HWND hwnd) {
  std::vector<HWND> out;
  for (Window* w = find(hwnd); w && w->hwnd != HWND_DESKTOP && w->hwnd != HWND_OBJECT; w = find(w->parent))
    out.push_back(w->hwnd);
  return out;
}

// Moves a window to the front of its siblings; true when it moved.
bool raise(HWND hwnd) {
  Window* w = find(hwnd);
  Window* p = w ? find(w->parent) : nullptr;
  if (!p) return false;
  auto& k = p->children;
  auto it = std::find(k.begin(), k.end(), hwnd);
  if (it == k.begin() || it == k.end()) return false;
  k.erase(it);
  k.insert(k.begin(), hwnd);
  return true;
}

}  // namespace

bool change_focus(Lock& l, HWND to) {
  State& s = S();
  HWND from = s.focus;
  if (from == to) return true;
  HWND from_top = s.active;
  HWND to_top = to ? toplevel_of(to) : 0;
  // A passive window is never active and never has the focus.
  if (Window* t = find(to_top); t && t->passive) return false;
  s.focus = to;
  s.active = to_top;
  if (from && find(from)) call_proc(l, from, WM_SETFOCUS, MPFROMHWND(to), FALSE);
  if (from_top != to_top) {
    if (from_top && find(from_top)) call_proc(l, from_top, WM_ACTIVATE, FALSE, MPFROMHWND(from_top));
    if (to_top && find(to_top)) {
      // The activated top-level comes to the front.
      if (raise(to_top)) {
        sync_surface(l, to_top, false, false, true);
        report_zorder();
      }
      // The display's keyboard focus goes with the activation.
      if (Window* w = find(to_top); w && w->surface && (w->style & WS_VISIBLE)) {
        backend::SurfaceId sid = w->surface;
        l.unlock();
        backend::current().surface_focus(sid);
        l.lock();
      }
      call_proc(l, to_top, WM_ACTIVATE, TRUE, MPFROMHWND(to_top));
    }
  }
  // Frames inside it that take the focus come to the front of their
  // siblings too.
  if (to && s.focus == to) {
    for (HWND a : chain(to)) {
      Window* w = find(a);
      if (w && w->parent != HWND_DESKTOP && w->cls && (w->cls->style & CS_FRAME)) raise(a);
    }
  }
  // A handler above may have moved the focus on already; only the window
  // that still has it hears that it gained it.
  if (to && s.focus == to && find(to)) call_proc(l, to, WM_SETFOCUS, MPFROMHWND(from), TRUE);
  if (auto changed = input_hooks().focus_changed) {
    l.unlock();
    changed(from, to);
    l.lock();
  }
  return true;
}

void focus_gone(Lock& l, HWND root) {
  State& s = S();
  if (!s.focus || (s.focus != root && !is_descendant(s.focus, root))) return;
  // The focus goes to the owner of the dying window, else its parent, else
  // nowhere.
  auto usable = [&](HWND h) {
    Window* x = find(h);
    return x && !x->destroying && h != HWND_DESKTOP && h != HWND_OBJECT && h != root &&
           !is_descendant(h, root);
  };
  Window* w = find(root);
  HWND to = 0;
  if (w && usable(w->owner))
    to = w->owner;
  else if (w && usable(w->parent))
    to = w->parent;
  change_focus(l, to);
}

}  // namespace pl::win

using namespace pl::win;
namespace backend = pl::backend;

namespace {

// What minimize, maximize and restore make of the requested position.
void apply_minmax(Window& w, SWP& swp) {
  bool minimized = w.style & WS_MINIMIZED, maximized = w.style & WS_MAXIMIZED;
  auto save = [&] {
    if (!minimized && !maximized) {
      w.restore_x = w.x;
      w.restore_y = w.y;
      w.restore_cx = w.cx;
      w.restore_cy = w.cy;
    }
  };
  if (swp.fs & SWP_MINIMIZE) {
    if (minimized) return;
    save();
    if (!(swp.fs & SWP_SIZE)) {
      swp.cx = SHORT(S().sysvalues[SV_CXMINIMIZED]);
      swp.cy = SHORT(S().sysvalues[SV_CYMINIMIZED]);
      swp.fs |= SWP_SIZE;
    }
    w.style = (w.style | WS_MINIMIZED) & ~WS_MAXIMIZED;
  } else if (swp.fs & SWP_MAXIMIZE) {
    if (maximized) return;
    save();
    Window* p = find(w.parent);
    LONG pcx = p ? p->cx : 0, pcy = p ? p->cy : 0;
    if (w.parent == HWND_DESKTOP) {
      pcx = backend::current().screen_cx();
      pcy = backend::current().screen_cy();
    }
    swp.x = 0;
    swp.y = 0;
    swp.cx = SHORT(pcx);
    swp.cy = SHORT(pcy);
    swp.fs |= SWP_MOVE | SWP_SIZE;
    w.style = (w.style | WS_MAXIMIZED) & ~WS_MINIMIZED;
  } else if (swp.fs & SWP_RESTORE) {
    if (!minimized && !maximized) return;
    // The saved rectangle comes back, except what the call gives itself.
    if (!(swp.fs & SWP_MOVE)) {
      swp.x = SHORT(w.restore_x);
      swp.y = SHORT(w.restore_y);
    }
    if (!(swp.fs & SWP_SIZE)) {
      swp.cx = SHORT(w.restore_cx);
      swp.cy = SHORT(w.restore_cy);
    }
    swp.fs |= SWP_MOVE | SWP_SIZE;
    w.style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
  }
}

bool restack(Window& w, HWND behind) {
  Window* p = find(w.parent);
  if (!p) return false;
  auto& k = p->children;
  auto before = k;
  k.erase(std::remove(k.begin(), k.end(), w.hwnd), k.end());
  if (behind == HWND_BOTTOM) {
    k.push_back(w.hwnd);
  } else {
    auto it = std::find(k.begin(), k.end(), behind);
    if (behind != HWND_TOP && it != k.end())
      k.insert(it + 1, w.hwnd);
    else
      k.insert(k.begin(), w.hwnd);
  }
  return before != k;
}

}  // namespace

PLAPI BOOL WinSetWindowPos(HWND hwnd, HWND behind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (fs & SWP_ZORDER) {
    // The window to go behind must be a sibling (or HWND_TOP/HWND_BOTTOM).
    Window* b = find(behind);
    bool ok =
        behind == HWND_TOP || behind == HWND_BOTTOM ||
        (b && behind != hwnd && b->parent == w->parent && behind != HWND_DESKTOP && behind != HWND_OBJECT);
    if (!ok) {
      set_error(PMERR_INVALID_HWND);
      return FALSE;
    }
  }
  SWP swp{fs, cy, cx, y, x, behind, hwnd};
  RECTL old_screen{};
  screen_rect(hwnd, &old_screen);
  bool was_visible = visible_chain(hwnd);
  if (fs & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) {
    ULONG old_style = w->style;
    apply_minmax(*w, swp);
    if (w->style != old_style) {
      call_proc(l, hwnd, WM_MINMAXFRAME, MPFROMP(&swp), 0);
      if (!(w = find(hwnd))) return FALSE;
    }
  }
  if ((swp.fs & (SWP_SIZE | SWP_MOVE)) && !(swp.fs & SWP_NOADJUST)) {
    call_proc(l, hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), 0);
    if (!(w = find(hwnd))) return FALSE;
  }
  LONG ocx = w->cx, ocy = w->cy;
  bool sized = false, moved = false, stacked = false, shown = false;
  if (swp.fs & SWP_SIZE) {
    LONG ncx = std::max<SHORT>(swp.cx, 0), ncy = std::max<SHORT>(swp.cy, 0);
    sized = ncx != w->cx || ncy != w->cy;
    w->cx = ncx;
    w->cy = ncy;
  }
  if (swp.fs & SWP_MOVE) {
    moved = swp.x != w->x || swp.y != w->y;
    w->x = swp.x;
    w->y = swp.y;
  }
  if (swp.fs & SWP_ZORDER) stacked = restack(*w, swp.hwndInsertBehind);
  // Hiding wins when both are asked for.
  if (swp.fs & (SWP_SHOW | SWP_HIDE)) {
    bool vis = !(swp.fs & SWP_HIDE);
    shown = vis != ((w->style & WS_VISIBLE) != 0);
    if (vis)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
  }
  bool top = w->parent == HWND_DESKTOP;
  if (top && sized) resize_pixels(*w);  // keep the pixels the size of the window
  if (top && (sized || moved || stacked || shown)) {
    sync_surface(l, hwnd, sized || moved, shown, stacked);
    if (shown) report_toplevel(hwnd);
    if (stacked) report_zorder();
  }
  // Already in front of the layer's windows, it still comes to the front of
  // the display, where another program's window may cover it.
  if (top && !stacked && (swp.fs & SWP_ZORDER) && swp.hwndInsertBehind == HWND_TOP && find(hwnd))
    raise_surface(l, hwnd);
  // The lock was let go for the backend: another thread may have destroyed it.
  if (!(w = find(hwnd))) return TRUE;
  MPARAM new_size = MPFROM2SHORT(w->cx, w->cy);
  if (sized) call_proc(l, hwnd, WM_SIZE, MPFROM2SHORT(ocx, ocy), new_size);
  if (moved && find(hwnd)) call_proc(l, hwnd, WM_MOVE, 0, 0);
  if (shown && find(hwnd)) call_proc(l, hwnd, WM_SHOW, (swp.fs & SWP_HIDE) ? FALSE : TRUE, 0);
  if ((sized || moved || stacked || shown) && paint_hooks().window_changed && find(hwnd)) {
    l.unlock();
    paint_hooks().window_changed(hwnd, old_screen, was_visible);
    l.lock();
  }
  if ((swp.fs & SWP_ACTIVATE) && find(hwnd)) {
    HWND t = toplevel_of(hwnd);
    if (t && S().active != t) change_focus(l, hwnd);
  } else if ((swp.fs & SWP_DEACTIVATE) && find(hwnd)) {
    HWND t = toplevel_of(hwnd);
    if (t && S().active == t) change_focus(l, 0);
  }
  return TRUE;
}

PLAPI BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  if (!pswp) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (hwnd == HWND_DESKTOP) {
    auto& b = backend::current();
    *pswp = SWP{SWP_SHOW, SHORT(b.screen_cy()), SHORT(b.screen_cx()), 0, 0, HWND_TOP, hwnd};
    return TRUE;
  }
  USHORT fs = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
  if (w->style & WS_MINIMIZED) fs |= SWP_MINIMIZE;
  if (w->style & WS_MAXIMIZED) fs |= SWP_MAXIMIZE;
  // hwndInsertBehind: the sibling in front of it, HWND_TOP when it leads.
  HWND front = HWND_TOP;
  if (Window* p = find(w->parent)) {
    auto& k = p->children;
    auto it = std::find(k.begin(), k.end(), hwnd);
    if (it != k.end() && it != k.begin()) front = *(it - 1);
  }
  *pswp = SWP{fs, SHORT(w->cy), SHORT(w->cx), SHORT(w->y), SHORT(w->x), front, hwnd};
  return TRUE;
}

PLAPI BOOL WinQueryWindowRect(HWND hwnd, PRECTL r) {
  if (!r) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (hwnd == HWND_DESKTOP) return screen_rect(hwnd, r) ? TRUE : FALSE;
  *r = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

PLAPI BOOL WinMapWindowPoints(HWND from, HWND to, PPOINTL pts, LONG n) {
  if (n < 0 || (n > 0 && !pts)) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock l(state_mutex());
  RECTL a{}, b{};
  if (!screen_rect(from, &a) || !screen_rect(to, &b)) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  for (LONG i = 0; i < n; ++i) {
    pts[i].x += a.xLeft - b.xLeft;
    pts[i].y += a.yBottom - b.yBottom;
  }
  return TRUE;
}

namespace {

HWND from_point(HWND parent, LONG x, LONG y, bool deep) {
  Window* p = find(parent);
  if (!p) return 0;
  for (HWND c : p->children) {
    Window* w = find(c);
    if (!w || w->destroying || !(w->style & WS_VISIBLE)) continue;
    if (x >= w->x && x < w->x + w->cx && y >= w->y && y < w->y + w->cy) {
      if (!deep) return c;
      HWND d = from_point(c, x - w->x, y - w->y, true);
      return d ? d : c;
    }
  }
  return 0;
}

}  // namespace

PLAPI HWND WinWindowFromPoint(HWND parent, PPOINTL pt, BOOL children) {
  if (!pt) {
    set_error(PMERR_INVALID_PARAMETER);
    return 0;
  }
  Lock l(state_mutex());
  Window* p = find(parent);
  if (!p) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  RECTL r{};
  if (parent == HWND_DESKTOP)
    screen_rect(parent, &r);
  else
    r = RECTL{0, 0, p->cx, p->cy};
  if (pt->x < r.xLeft || pt->x >= r.xRight || pt->y < r.yBottom || pt->y >= r.yTop) return 0;
  HWND h = from_point(parent, pt->x, pt->y, children != FALSE);
  return h ? h : parent;
}

PLAPI BOOL WinShowWindow(HWND hwnd, BOOL show) {
  return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

PLAPI BOOL WinIsWindowVisible(HWND hwnd) {
  Lock l(state_mutex());
  if (!find(hwnd)) {
    if (is_remote(hwnd)) {
      l.unlock();
      pl::remote::TopLevel t{};
      return (pl::remote::desktop().query(hwnd, &t) && t.visible) ? TRUE : FALSE;
    }
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  return visible_chain(hwnd) ? TRUE : FALSE;
}

PLAPI BOOL WinEnableWindow(HWND hwnd, BOOL enable) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  bool was = !(w->style & WS_DISABLED);
  if (was == (enable != FALSE)) return TRUE;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  call_proc(l, hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return TRUE;
}

PLAPI BOOL WinIsWindowEnabled(HWND hwnd) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

// ---- focus and activation --------------------------------------------------------------------

PLAPI BOOL WinSetFocus(HWND desk, HWND hwnd) {
  if (desk != HWND_DESKTOP && desk != 0) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  Lock l(state_mutex());
  if (hwnd == HWND_DESKTOP) hwnd = 0;
  if (hwnd) {
    Window* w = find(hwnd);
    if (!w || hwnd == HWND_OBJECT || w->destroying) {
      set_error(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (w->style & WS_DISABLED) {
      set_error(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (!change_focus(l, hwnd)) return FALSE;
  // The program's own choice holds on a display shared with other
  // applications until the next input or focus change there (backend.h).
  if (hwnd && S().focus == hwnd) {
    HWND top = toplevel_of(hwnd);
    Window* t = find(top);
    backend::SurfaceId sid = t ? t->surface : 0;
    bool mapped = t && visible_chain(top);
    l.unlock();
    backend::current().own_focus(sid, mapped);
  }
  return TRUE;
}

PLAPI HWND WinQueryFocus(HWND) {
  // A foreign application's window that has the display's focus comes first.
  HWND f = backend::current().foreign_focus();
  if (f) return f;
  Lock l(state_mutex());
  return S().focus;
}

PLAPI BOOL WinSetActiveWindow(HWND desk, HWND hwnd) {
  HWND t;
  {
    Lock l(state_mutex());
    t = toplevel_of(hwnd);
    if (!t) {
      set_error(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (S().active == t) return TRUE;
  }
  return WinSetFocus(desk, hwnd);
}

PLAPI BOOL PlSetWindowPassive(HWND hwnd) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || w->parent != HWND_DESKTOP || w->destroying) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (w->passive) return TRUE;
  w->passive = true;
  HWND top = hwnd;
  if (S().focus && toplevel_of(S().focus) == top) change_focus(l, 0);
  if (S().capture && toplevel_of(S().capture) == top) S().capture = 0;
  backend::SurfaceId sid = w->surface;
  l.unlock();
  if (sid) backend::current().surface_passive(sid);
  return TRUE;
}

PLAPI HWND WinQueryActiveWindow(HWND) {
  Lock l(state_mutex());
  return S().active;
}
