// Window objects and their relations: creation and destruction, parent,
// owner and z-order, WinQueryWindow, enumeration, window words, text and
// class names, and what the desktop shared with other processes is told of
// top-levels.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "remote.h"
#include "state.h"

namespace pl::win {

bool is_descendant(HWND hwnd, HWND ancestor) {
  Window* w = find(hwnd);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = find(w->parent);
  }
  return false;
}

HWND toplevel_of(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return 0;
  while (w && w->parent != HWND_DESKTOP) {
    if (!w->parent || w->parent == HWND_OBJECT) return 0;
    w = find(w->parent);
  }
  return w ? w->hwnd : 0;
}

bool screen_rect(HWND hwnd, RECTL* out) {
  Window* w = find(hwnd);
  if (!w || !out) return false;
  if (hwnd == HWND_DESKTOP) {
    auto& b = backend::current();
    *out = {0, 0, b.screen_cx(), b.screen_cy()};
    return true;
  }
  LONG x = 0, y = 0;
  for (Window* p = w; p && p->hwnd != HWND_DESKTOP && p->hwnd != HWND_OBJECT; p = find(p->parent)) {
    x += p->x;
    y += p->y;
  }
  *out = {x, y, x + w->cx, y + w->cy};
  return true;
}

bool visible_chain(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return false;
  if (hwnd == HWND_DESKTOP) return true;
  for (; w && w->hwnd != HWND_DESKTOP; w = find(w->parent)) {
    if (w->hwnd == HWND_OBJECT || !(w->style & WS_VISIBLE)) return false;
  }
  return w != nullptr;
}

// ---- the desktop shared with other processes --------------------------------

void report_toplevel(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || w->parent != HWND_DESKTOP) return;
  auto& d = remote::desktop();
  remote::TopLevel t{};
  t.hwnd = hwnd;
  t.id = w->id;
  t.visible = (w->style & WS_VISIBLE) != 0;
  std::snprintf(t.cls, sizeof t.cls, "%s", w->cls ? w->cls->name.c_str() : "");
  std::snprintf(t.text, sizeof t.text, "%s", w->reported_text.c_str());
  d.toplevel_changed(t);
}

void report_zorder() {
  std::vector<HWND> tops = S().desktop.children;
  remote::desktop().toplevel_zorder(tops.data(), int(tops.size()));
}

}  // namespace pl::win

using namespace pl::win;
namespace backend = pl::backend;

// ---- creation ------------------------------------------------------------------------

namespace {

// Style bits a class gives every window of it.
constexpr ULONG kClassWindowStyles =
    CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_PARENTCLIP | CS_SAVEBITS | CS_SYNCPAINT;

void insert_child(Window& parent, HWND hwnd, HWND behind) {
  auto& k = parent.children;
  if (behind == HWND_BOTTOM) {
    k.push_back(hwnd);
    return;
  }
  auto it = std::find(k.begin(), k.end(), behind);
  if (behind != HWND_TOP && behind != 0 && it != k.end())
    k.insert(it + 1, hwnd);
  else
    k.insert(k.begin(), hwnd);
}

}  // namespace

PLAPI HWND WinCreateWindow(HWND parent, PSZ cls, PSZ text, ULONG style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                           HWND owner, HWND behind, USHORT id, PVOID ctl, PVOID pres) {
  Lock l(state_mutex());
  State& s = S();
  auto q = T().queue;
  if (!q) {
    set_error(PMERR_NO_MSG_QUEUE);
    return 0;
  }
  Window* p = find(parent);
  if (!p || p->destroying) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  if (!cls) {
    set_error(PMERR_INVALID_PARAMETER);
    return 0;
  }
  auto ci = s.classes.find(cls);
  if (ci == s.classes.end()) {
    set_error(PMERR_INVALID_CLASS);
    return 0;
  }
  if (owner == HWND_DESKTOP || owner == HWND_OBJECT) owner = 0;
  if (owner && !find(owner)) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  if ((s.next_counter & ~kHandleMask) != 0) {
    set_error(PMERR_RESOURCE);  // the counter ran out: handles are never reused
    return 0;
  }
  HWND hwnd = (HWND(s.slot) << 24) | s.next_counter++;
  auto w = std::make_unique<Window>();
  w->hwnd = hwnd;
  w->cls = ci->second;
  w->proc = ci->second->proc;
  w->style = style | (ci->second->style & kClassWindowStyles);
  w->id = id;
  w->text = text ? text : "";
  w->reported_text = w->text.substr(0, pl::remote::kTextMax);
  w->parent = parent;
  w->owner = owner;
  w->x = x;
  w->y = y;
  w->cx = std::max<SHORT>(cx, 0);
  w->cy = std::max<SHORT>(cy, 0);
  w->words.assign(ci->second->cb_data, 0);
  w->queue = q;
  parse_pres(*w, pres);
  bool top = parent == HWND_DESKTOP;
  if (top) resize_pixels(*w);
  std::string cname = ci->second->name;
  insert_child(*p, hwnd, behind);
  s.windows[hwnd] = std::move(w);
  if (top) {
    RECTL r{x, y, x + std::max<SHORT>(cx, 0), y + std::max<SHORT>(cy, 0)};
    std::string title = text ? text : "";
    l.unlock();
    backend::SurfaceId sid = backend::current().surface_create(hwnd, r, title.c_str(), cname.c_str());
    l.lock();
    if (Window* nw = find(hwnd)) nw->surface = sid;
    if (owner) sync_surface_owner(l, hwnd);
    sync_surface(l, hwnd, false, true, true);
    report_toplevel(hwnd);
    report_zorder();
  }
  CREATESTRUCT cs{pres, ctl, id, behind, owner, cy, cx, y, x, style, text, cls, parent};
  MRESULT r = call_proc(l, hwnd, WM_CREATE, MPFROMP(ctl), MPFROMP(&cs));
  if (!find(hwnd)) return 0;  // destroyed by its own WM_CREATE
  if (r) {
    destroy_tree(l, hwnd);
    set_error(PMERR_INVALID_PARAMETER);
    return 0;
  }
  Window* nw = find(hwnd);
  if (nw->cx || nw->cy) {
    MPARAM news = MPFROM2SHORT(nw->cx, nw->cy);
    call_proc(l, hwnd, WM_SIZE, 0, news);
  }
  if (!find(hwnd)) return 0;
  if (paint_hooks().window_changed && visible_chain(hwnd)) {
    RECTL none{0, 0, 0, 0};
    l.unlock();
    paint_hooks().window_changed(hwnd, none, false);
    l.lock();
  }
  return find(hwnd) ? hwnd : 0;
}

// ---- destruction -------------------------------------------------------------------

namespace {

void free_window(Lock& l, HWND hwnd) {
  if (paint_hooks().window_destroyed) {
    l.unlock();
    paint_hooks().window_destroyed(hwnd);
    l.lock();
  }
  Window* w = find(hwnd);
  if (!w) return;
  State& s = S();
  bool top = w->parent == HWND_DESKTOP;
  backend::SurfaceId sid = w->surface;
  bool popup = w->popup && (w->style & WS_VISIBLE);  // it held the display's input
  if (w->queue) {
    auto& tm = w->queue->timers;
    tm.erase(std::remove_if(tm.begin(), tm.end(), [&](const Timer& t) { return t.hwnd == hwnd; }), tm.end());
  }
  remove_window_messages(hwnd);
  if (Window* p = find(w->parent)) {
    auto& k = p->children;
    k.erase(std::remove(k.begin(), k.end(), hwnd), k.end());
  }
  // Children that escaped (created by another thread meanwhile) lose
  // their parent with it rather than pointing at a dead handle.
  for (HWND c : w->children)
    if (Window* cw = find(c)) cw->parent = 0;
  for (auto& [h, o] : s.windows)
    if (o->owner == hwnd) o->owner = 0;
  if (s.focus == hwnd) s.focus = 0;
  if (s.active == hwnd) s.active = 0;
  if (s.capture == hwnd) s.capture = 0;
  s.windows.erase(hwnd);
  if (top) {
    pl::remote::desktop().toplevel_destroyed(hwnd);
    report_zorder();
    if (sid) {
      l.unlock();
      backend::current().surface_destroy(sid);
      l.lock();
    }
    if (popup) sync_popup_grab(l);
  }
}

}  // namespace

void pl::win::destroy_tree(Lock& l, HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || w->destroying) return;
  w->destroying = true;
  // Owned windows that are not our descendants go first, completely.
  std::vector<HWND> owned;
  for (auto& [h, o] : S().windows)
    if (o->owner == hwnd && !o->destroying && !is_descendant(h, hwnd)) owned.push_back(h);
  std::sort(owned.begin(), owned.end());
  for (HWND o : owned) destroy_tree(l, o);
  focus_gone(l, hwnd);
  // WM_DESTROY reaches the window while its children still exist, so it
  // can still read them (save what they hold); they follow, and handles
  // become invalid from the leaves up.
  call_proc(l, hwnd, WM_DESTROY, 0, 0);
  w = find(hwnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) destroy_tree(l, c);
  free_window(l, hwnd);
}

PLAPI BOOL WinDestroyWindow(HWND hwnd) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (w->queue && w->queue->thread_key != thread_key()) {
    set_error(PMERR_WRONG_THREAD);
    return FALSE;
  }
  if (w->destroying) return TRUE;  // already on its way (called from its WM_DESTROY)
  destroy_tree(l, hwnd);
  return TRUE;
}

PLAPI BOOL WinIsWindow(HAB, HWND hwnd) {
  Lock l(state_mutex());
  if (find(hwnd)) return TRUE;
  if (is_remote(hwnd)) {
    l.unlock();
    pl::remote::TopLevel t{};
    return pl::remote::desktop().query(hwnd, &t) ? TRUE : FALSE;
  }
  return FALSE;
}

PLAPI PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfn) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || !pfn || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND);
    return nullptr;
  }
  PFNWP old = w->proc;
  w->proc = pfn;
  return old;
}

// ---- relations -------------------------------------------------------------------------

PLAPI HWND WinQueryWindow(HWND hwnd, SHORT cmd) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) {
    if (is_remote(hwnd) && cmd == QW_PARENT) {
      l.unlock();
      pl::remote::TopLevel t{};
      if (pl::remote::desktop().query(hwnd, &t)) return HWND_DESKTOP;
    }
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  auto sibling = [&](int delta) -> HWND {
    Window* p = find(w->parent);
    if (!p) return 0;
    auto& k = p->children;
    auto it = std::find(k.begin(), k.end(), hwnd);
    if (it == k.end()) return 0;
    long i = long(it - k.begin()) + delta;
    return (i < 0 || i >= long(k.size())) ? 0 : k[size_t(i)];
  };
  switch (cmd) {
    case QW_NEXT:
      return sibling(1);
    case QW_PREV:
      return sibling(-1);
    case QW_TOP:
      return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM:
      return w->children.empty() ? 0 : w->children.back();
    case QW_OWNER:
      return w->owner;
    case QW_PARENT:
      return w->parent;
    case QW_NEXTTOP:
    case QW_PREVTOP: {
      HWND t = toplevel_of(hwnd);
      auto& k = S().desktop.children;
      auto it = std::find(k.begin(), k.end(), t);
      if (it == k.end()) return 0;
      long i = long(it - k.begin()) + (cmd == QW_NEXTTOP ? 1 : -1);
      return (i < 0 || i >= long(k.size())) ? 0 : k[size_t(i)];
    }
    case QW_FRAMEOWNER: {
      Window* o = find(w->owner);
      return (o && o->parent == w->parent) ? w->owner : 0;
    }
    default:
      set_error(PMERR_INVALID_PARAMETER);
      return 0;
  }
}

PLAPI BOOL WinSetOwner(HWND hwnd, HWND owner) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (owner == HWND_DESKTOP || owner == HWND_OBJECT) owner = 0;
  if (owner && (!find(owner) || owner == hwnd)) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  // An owner chain must not loop back to the window.
  for (Window* o = find(owner); o; o = find(o->owner))
    if (o->hwnd == hwnd) {
      set_error(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
  w->owner = owner;
  if (w->parent == HWND_DESKTOP) sync_surface_owner(l, hwnd);
  return TRUE;
}

PLAPI BOOL WinSetParent(HWND hwnd, HWND np, BOOL) {
  Lock l(state_mutex());
  Window* w = find(hwnd);
  Window* p = find(np);
  if (!w || !p || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT || w->destroying || p->destroying) {
    set_error(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (np == hwnd || is_descendant(np, hwnd)) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  if (w->parent == np) return TRUE;
  bool was_top = w->parent == HWND_DESKTOP, now_top = np == HWND_DESKTOP;
  if (Window* op = find(w->parent)) {
    auto& k = op->children;
    k.erase(std::remove(k.begin(), k.end(), hwnd), k.end());
  }
  w->parent = np;
  p->children.insert(p->children.begin(), hwnd);
  if (was_top && !now_top) {
    backend::SurfaceId sid = w->surface;
    w->surface = 0;
    w->pixels = PixelBuffer{};
    pl::remote::desktop().toplevel_destroyed(hwnd);
    report_zorder();
    l.unlock();
    if (sid) backend::current().surface_destroy(sid);
    l.lock();
  } else if (!was_top && now_top) {
    resize_pixels(*w);
    RECTL r{w->x, w->y, w->x + w->cx, w->y + w->cy};
    std::string title = w->text, cname = w->cls->name;
    l.unlock();
    backend::SurfaceId sid = backend::current().surface_create(hwnd, r, title.c_str(), cname.c_str());
    l.lock();
    if (Window* nw = find(hwnd)) nw->surface = sid;
    sync_surface_owner(l, hwnd);
    sync_surface(l, hwnd, false, true, true);
    report_toplevel(hwnd);
    report_zorder();
  }
  return TRUE;
}

PLAPI BOOL WinIsChild(HWND hwnd, HWND parent) {
  Lock l(state_mutex());
  return (find(hwnd) && is_descendant(hwnd, parent)) ? TRUE : FALSE;
}

PLAPI HWND WinWindowFromID(HWND parent, USHORT id) {
  Lock l(state_mutex());
  Window* p = find(parent);
  if (!p) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  for (HWND c : p->children) {
    Window* w = find(c);
    if (w && w->id == id && !w->destroying) return c;
  }
  if (parent == HWND_DESKTOP && pl::remote::desktop().slot()) {
    l.unlock();
    HWND list[1024];
    int n = pl::remote::desktop().enumerate(list, 1024);
    for (int i = 0; i < n; ++i) {
      pl::remote::TopLevel t{};
      if (is_remote(list[i]) && pl::remote::desktop().query(list[i], &t) && t.id == id) return list[i];
    }
  }
  return 0;
}

// ---- window words -------------------------------------------------------------------------

namespace {

template <typename V>
bool read_word(Window* w, SHORT index, V* out) {
  if (!w || index < 0 || size_t(index) + sizeof(V) > w->words.size()) return false;
  std::memcpy(out, w->words.data() + index, sizeof(V));
  return true;
}

template <typename V>
bool write_word(Window* w, SHORT index, V v) {
  if (!w || index < 0 || size_t(index) + sizeof(V) > w->words.size()) return false;
  std::memcpy(w->words.data() + index, &v, sizeof(V));
  return true;
}

Window* word_window(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
    set_error(PMERR_INVALID_HWND);
    return nullptr;
  }
  return w;
}

}  // namespace

PLAPI ULONG WinQueryWindowULong(HWND hwnd, SHORT index) {
  Lock l(state_mutex());
  Window* w = word_window(hwnd);
  if (!w) return 0;
  if (index == QWL_STYLE) return w->style;
  if (index == QWL_HMQ) return w->queue ? w->queue->hmq : 0;
  ULONG v = 0;
  if (!read_word(w, index, &v)) set_error(PMERR_INVALID_WINDOW_WORD);
  return v;
}

PLAPI BOOL WinSetWindowULong(HWND hwnd, SHORT index, ULONG v) {
  Lock l(state_mutex());
  Window* w = word_window(hwnd);
  if (!w) return FALSE;
  if (index == QWL_STYLE) {
    // The bits only: no messages. A top-level's surface and the desktop's
    // registry still follow its visibility.
    bool vis_changed = ((w->style ^ v) & WS_VISIBLE) != 0;
    w->style = v;
    if (vis_changed && w->parent == HWND_DESKTOP) {
      report_toplevel(hwnd);
      sync_surface(l, hwnd, false, true, false);
    }
    return TRUE;
  }
  if (!write_word(w, index, v)) {
    set_error(PMERR_INVALID_WINDOW_WORD);
    return FALSE;
  }
  return TRUE;
}

PLAPI USHORT WinQueryWindowUShort(HWND hwnd, SHORT index) {
  Lock l(state_mutex());
  if (index == QWS_ID && is_remote(hwnd)) {
    l.unlock();
    pl::remote::TopLevel t{};
    return pl::remote::desktop().query(hwnd, &t) ? t.id : 0;
  }
  if (index == QWS_ID && backend::is_foreign_handle(hwnd)) return 0;
  Window* w = word_window(hwnd);
  if (!w) return 0;
  if (index == QWS_ID) return w->id;
  if (index == QWS_FLAGS) return w->flags_word;
  if (index <= QWS_XRESTORE && index >= QWS_CYRESTORE) {
    bool saved = (w->style & (WS_MINIMIZED | WS_MAXIMIZED)) != 0;
    LONG v = index == QWS_XRESTORE    ? (saved ? w->restore_x : w->x)
             : index == QWS_YRESTORE  ? (saved ? w->restore_y : w->y)
             : index == QWS_CXRESTORE ? (saved ? w->restore_cx : w->cx)
                                      : (saved ? w->restore_cy : w->cy);
    return USHORT(SHORT(v));
  }
  USHORT v = 0;
  if (!read_word(w, index, &v)) set_error(PMERR_INVALID_WINDOW_WORD);
  return v;
}

PLAPI USHORT PlQueryWindowPlace(HWND hwnd) {
  if (backend::is_foreign_handle(hwnd)) return backend::current().foreign_place(hwnd);
  return WinQueryWindowUShort(hwnd, QWS_ID);
}

PLAPI BOOL WinSetWindowUShort(HWND hwnd, SHORT index, USHORT v) {
  Lock l(state_mutex());
  Window* w = word_window(hwnd);
  if (!w) return FALSE;
  if (index == QWS_ID) {
    w->id = v;
    report_toplevel(hwnd);
    return TRUE;
  }
  if (index == QWS_FLAGS) {
    w->flags_word = v;
    return TRUE;
  }
  if (!write_word(w, index, v)) {
    set_error(PMERR_INVALID_WINDOW_WORD);
    return FALSE;
  }
  return TRUE;
}

PLAPI PVOID WinQueryWindowPtr(HWND hwnd, SHORT index) {
  Lock l(state_mutex());
  Window* w = word_window(hwnd);
  PVOID v = nullptr;
  if (w && !read_word(w, index, &v)) set_error(PMERR_INVALID_WINDOW_WORD);
  return v;
}

PLAPI BOOL WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p) {
  Lock l(state_mutex());
  Window* w = word_window(hwnd);
  if (!w) return FALSE;
  if (!write_word(w, index, p)) {
    set_error(PMERR_INVALID_WINDOW_WORD);
    return FALSE;
  }
  return TRUE;
}

PLAPI BOOL WinLockWindow(HWND hwnd, BOOL lock) {
  HWND top;
  {
    Lock l(state_mutex());
    Window* w = word_window(hwnd);
    if (!w) return FALSE;
    if (lock) {
      ++w->lock_count;
      return TRUE;
    }
    if (w->lock_count == 0) {
      set_error(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
    if (--w->lock_count > 0 || w->parent != HWND_DESKTOP) return TRUE;
    top = hwnd;
  }
  // Unlocked: what was held back is presented in one go.
  RECTL all{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  present(top, all);
  return TRUE;
}

// ---- text and class name ---------------------------------------------------------------------

PLAPI BOOL WinSetWindowText(HWND hwnd, PSZ text) {
  {
    Lock l(state_mutex());
    if (!word_window(hwnd)) return FALSE;
  }
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.pszText = text ? text : const_cast<PSZ>("");
  wp.cchText = USHORT(std::min<size_t>(std::strlen(wp.pszText), 0xFFFF));
  BOOL ok = WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(&wp), 0) ? TRUE : FALSE;
  // Top-levels: the desktop keeps the first characters of the text as the
  // window answers for it (a frame keeps its title in its title bar).
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (w && w->parent == HWND_DESKTOP) {
    char buf[pl::remote::kTextMax + 1] = {};
    l.unlock();
    WinQueryWindowText(hwnd, sizeof buf, buf);
    std::string title = buf;
    l.lock();
    if ((w = find(hwnd)) != nullptr) {
      w->reported_text = title;
      report_toplevel(hwnd);
      backend::SurfaceId sid = w->surface;
      l.unlock();
      if (sid) backend::current().surface_title(sid, text ? text : "");
    }
  }
  return ok;
}

PLAPI SHORT WinQueryWindowText(HWND hwnd, SHORT cch, PCH buf) {
  if (!buf || cch <= 0) {
    set_error(PMERR_BUFFER_TOO_SMALL);
    return 0;
  }
  buf[0] = 0;
  Lock l(state_mutex());
  if (!find(hwnd)) {
    if (is_remote(hwnd)) {
      l.unlock();
      pl::remote::TopLevel t{};
      if (!pl::remote::desktop().query(hwnd, &t)) return 0;
      std::snprintf(buf, size_t(cch), "%s", t.text);
      return SHORT(std::strlen(buf));
    }
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  l.unlock();
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.cchText = USHORT(cch);
  wp.pszText = buf;
  if (!WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&wp), 0)) {
    buf[0] = 0;
    return 0;
  }
  buf[cch - 1] = 0;
  return SHORT(std::strlen(buf));
}

PLAPI SHORT WinQueryWindowTextLength(HWND hwnd) {
  {
    Lock l(state_mutex());
    if (!find(hwnd)) {
      if (is_remote(hwnd)) {
        // As WinQueryWindowText: what the desktop keeps of the text.
        l.unlock();
        pl::remote::TopLevel t{};
        if (!pl::remote::desktop().query(hwnd, &t)) return 0;
        return SHORT(std::strlen(t.text));
      }
      set_error(PMERR_INVALID_HWND);
      return 0;
    }
  }
  WNDPARAMS wp{};
  wp.fsStatus = WPM_CCHTEXT;
  if (!WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&wp), 0)) return 0;
  return SHORT(wp.cchText);
}

PLAPI SHORT WinQueryClassName(HWND hwnd, SHORT cch, PCH buf) {
  if (!buf || cch <= 0) {
    set_error(PMERR_BUFFER_TOO_SMALL);
    return 0;
  }
  buf[0] = 0;
  if (backend::is_foreign_handle(hwnd)) {
    backend::current().foreign_class(hwnd, buf, cch);
    buf[cch - 1] = 0;
    return SHORT(std::strlen(buf));
  }
  Lock l(state_mutex());
  Window* w = find(hwnd);
  if (!w) {
    if (is_remote(hwnd)) {
      l.unlock();
      pl::remote::TopLevel t{};
      if (!pl::remote::desktop().query(hwnd, &t)) return 0;
      std::snprintf(buf, size_t(cch), "%s", t.cls);
      return SHORT(std::strlen(buf));
    }
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  const char* name = w->cls ? w->cls->name.c_str() : "";
  std::snprintf(buf, size_t(cch), "%s", name);
  return SHORT(std::strlen(buf));
}

// ---- enumeration --------------------------------------------------------------------------------

PLAPI HENUM WinBeginEnumWindows(HWND parent) {
  Lock l(state_mutex());
  Window* p = find(parent);
  if (!p) {
    set_error(PMERR_INVALID_HWND);
    return 0;
  }
  Enumeration e;
  e.thread = thread_key();
  for (HWND c : p->children)
    if (!find(c)->destroying) e.list.push_back(c);
  if (parent == HWND_DESKTOP && pl::remote::desktop().slot()) {
    // The desktop knows every process's top-levels front to back; ours it
    // has from our reports, and any it has not heard of yet lead.
    std::vector<HWND> own = e.list;
    l.unlock();
    std::vector<HWND> all(4096);
    int n = pl::remote::desktop().enumerate(all.data(), int(all.size()));
    l.lock();
    all.resize(size_t(std::max(n, 0)));
    std::vector<HWND> merged;
    for (HWND h : own)
      if (std::find(all.begin(), all.end(), h) == all.end()) merged.push_back(h);
    for (HWND h : all)
      if (is_remote(h) || find(h)) merged.push_back(h);
    e.list = merged;
  }
  HENUM h = S().next_henum++;
  S().enums[h] = std::move(e);
  return h;
}

PLAPI HWND WinGetNextWindow(HENUM henum) {
  Lock l(state_mutex());
  auto it = S().enums.find(henum);
  if (it == S().enums.end()) {
    set_error(PMERR_INVALID_HENUM);
    return 0;
  }
  Enumeration& e = it->second;
  while (e.next < e.list.size()) {
    HWND h = e.list[e.next++];
    Window* w = find(h);
    if ((w && !w->destroying) || is_remote(h)) return h;  // skip windows gone since
  }
  return 0;
}

PLAPI BOOL WinEndEnumWindows(HENUM henum) {
  Lock l(state_mutex());
  if (!S().enums.erase(henum)) {
    set_error(PMERR_INVALID_HENUM);
    return FALSE;
  }
  return TRUE;
}
