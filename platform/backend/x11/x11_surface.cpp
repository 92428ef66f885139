// Top-level surfaces: one X top-level window per top-level of the layer,
// undecorated (the layer draws its own frame), painted from the layer's
// pixel buffers with XPutImage, or XShmPutImage where the server shares
// memory with us.
#include "x11_internal.h"

#include <X11/Xatom.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pl::x11 {
namespace {

constexpr long kSurfaceEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                ButtonReleaseMask | PointerMotionMask | FocusChangeMask | StructureNotifyMask;
constexpr const char* kInstanceName = "quintaro";

// _MOTIF_WM_HINTS: ask window managers for no decorations at all.
struct MotifHints {
  unsigned long flags, functions, decorations;
  long input_mode;
  unsigned long status;
};
constexpr unsigned long kMotifDecorationsFlag = 1ul << 1;

Surface* find(backend::SurfaceId id) {
  auto it = st().surfaces.find(id);
  return it == st().surfaces.end() ? nullptr : &it->second;
}

// _NET_WM_WINDOW_TYPE: what the window is to a window manager (and to a
// compositor, for pop-ups it does not manage).
void set_window_type(Window w, const char* type) {
  State& s = st();
  Atom prop = XInternAtom(s.dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom value = XInternAtom(s.dpy, type, False);
  XChangeProperty(s.dpy, w, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

// X geometry of a layer rectangle (screen coordinates, origin bottom left).
struct XRect {
  int x, y;
  unsigned w, h;
};
XRect x_rect(const RECTL& r) {
  int32_t w = std::max<int32_t>(1, r.xRight - r.xLeft);
  int32_t h = std::max<int32_t>(1, r.yTop - r.yBottom);
  return {r.xLeft, st().cy - r.yTop, unsigned(w), unsigned(h)};
}

void set_title(Window w, const char* title) {
  State& s = st();
  const char* t = title ? title : "";
  XStoreName(s.dpy, w, t);
  XChangeProperty(s.dpy, w, s.a_net_wm_name, s.a_utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t), int(std::strlen(t)));
}

void set_size_hints(Window w, const XRect& g) {
  XSizeHints* h = XAllocSizeHints();
  if (!h) return;
  h->flags = USPosition | USSize | PPosition | PSize;
  h->x = g.x;
  h->y = g.y;
  h->width = int(g.w);
  h->height = int(g.h);
  XSetWMNormalHints(st().dpy, w, h);
  XFree(h);
}

void free_shm(Surface& sf) {
  if (!sf.shm_image) return;
  State& s = st();
  XShmDetach(s.dpy, &sf.shm);
  XSync(s.dpy, False);
  XDestroyImage(sf.shm_image);
  shmdt(sf.shm.shmaddr);
  sf.shm_image = nullptr;
  sf.shm = XShmSegmentInfo{};
}

// A shared image at least `w` x `h`, made when first needed and again when
// the surface grows.
XImage* shm_image_for(Surface& sf, int32_t w, int32_t h) {
  State& s = st();
  if (!s.shm_ok) return nullptr;
  if (sf.shm_image && sf.shm_image->width >= w && sf.shm_image->height >= h) return sf.shm_image;
  free_shm(sf);
  XImage* img = XShmCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, nullptr, &sf.shm, unsigned(w),
                                unsigned(h));
  if (!img) return nullptr;
  int id = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height), IPC_CREAT | 0600);
  if (id < 0) {
    XDestroyImage(img);
    return nullptr;
  }
  void* addr = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  if (addr == reinterpret_cast<void*>(-1)) {
    XDestroyImage(img);
    return nullptr;
  }
  sf.shm.shmid = id;
  sf.shm.shmaddr = img->data = static_cast<char*>(addr);
  sf.shm.readOnly = True;
  ErrorTrap trap(s.dpy);
  XShmAttach(s.dpy, &sf.shm);
  if (trap.failed()) {  // a remote server cannot attach our memory: never again
    s.shm_ok = false;
    XDestroyImage(img);
    shmdt(addr);
    sf.shm = XShmSegmentInfo{};
    return nullptr;
  }
  sf.shm_image = img;
  return img;
}

// Writes 0x00RRGGBB pels into an image of the screen's format.
void put_pels(XImage* img, int dx, int dy, const uint32_t* src, int32_t stride, int32_t w, int32_t h) {
  if (st().standard_pels && img->bits_per_pixel == 32) {
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(img->data + size_t(dy + y) * img->bytes_per_line + size_t(dx) * 4,
                  src + size_t(y) * size_t(stride), size_t(w) * 4);
    return;
  }
  auto scale = [](uint32_t v8, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    int bits = 0;
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
    unsigned long v = bits >= 8 ? (unsigned long)v8 << (bits - 8) : v8 >> (8 - bits);
    return v << shift;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = src[size_t(y) * size_t(stride) + size_t(x)];
      unsigned long v = scale((p >> 16) & 0xFF, img->red_mask) | scale((p >> 8) & 0xFF, img->green_mask) |
                        scale(p & 0xFF, img->blue_mask);
      XPutPixel(img, dx + x, dy + y, v);
    }
}

}  // namespace

backend::SurfaceId surface_create(HWND hwnd, const RECTL& r, const char* title, const char* cls) {
  State& s = st();
  if (!s.dpy) return 0;
  XRect g = x_rect(r);
  XSetWindowAttributes a{};
  a.background_pixmap = None;  // the layer paints every pel; no flash of a background
  a.bit_gravity = NorthWestGravity;
  a.event_mask = kSurfaceEvents;
  Window w = XCreateWindow(s.dpy, s.root, g.x, g.y, g.w, g.h, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixmap | CWBitGravity | CWEventMask, &a);
  if (!w) return 0;
  XClassHint ch;
  std::string cls_name = cls && *cls ? cls : "quintaro";
  ch.res_name = const_cast<char*>(kInstanceName);
  ch.res_class = cls_name.data();
  XSetClassHint(s.dpy, w, &ch);
  XWMHints* wm = XAllocWMHints();
  if (wm) {
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(s.dpy, w, wm);
    XFree(wm);
  }
  set_size_hints(w, g);
  MotifHints mh{kMotifDecorationsFlag, 0, 0, 0, 0};
  XChangeProperty(s.dpy, w, s.a_motif_hints, s.a_motif_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&mh), 5);
  // Closing from the window manager is the layer's decision, not X's.
  XSetWMProtocols(s.dpy, w, &s.a_wm_delete, 1);
  set_title(w, title);
  backend::SurfaceId id = s.next_surface++;
  Surface sf;
  sf.win = w;
  sf.hwnd = hwnd;
  sf.cx = int32_t(g.w);
  sf.cy = int32_t(g.h);
  s.surfaces[id] = sf;
  s.surface_of[w] = id;
  XFlush(s.dpy);
  return id;
}

void surface_destroy(backend::SurfaceId id) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf) return;
  if (s.grab_surface == id) {  // the server ends a grab whose window goes
    s.grabbed_keyboard = s.grabbed_pointer = false;
    s.grab_surface = 0;
  }
  free_shm(*sf);
  XDestroyWindow(s.dpy, sf->win);
  XFlush(s.dpy);
  s.surface_of.erase(sf->win);
  s.surfaces.erase(id);
}

void surfaces_close() {
  State& s = st();
  while (!s.surfaces.empty()) surface_destroy(s.surfaces.begin()->first);
}

void surface_place(backend::SurfaceId id, const RECTL& r) {
  Surface* sf = find(id);
  if (!sf) return;
  XRect g = x_rect(r);
  set_size_hints(sf->win, g);
  XMoveResizeWindow(st().dpy, sf->win, g.x, g.y, g.w, g.h);
  sf->cx = int32_t(g.w);
  sf->cy = int32_t(g.h);
  XFlush(st().dpy);
}

void surface_show(backend::SurfaceId id, bool visible) {
  Surface* sf = find(id);
  if (!sf || passive_show(id, visible)) return;
  if (visible)
    XMapWindow(st().dpy, sf->win);
  else
    XUnmapWindow(st().dpy, sf->win);
  XFlush(st().dpy);
}

void surface_restack(backend::SurfaceId id, backend::SurfaceId below) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf || passive_restack(id)) return;
  if (below == ~0u) {
    XRaiseWindow(s.dpy, sf->win);
  } else if (below == 0) {
    XLowerWindow(s.dpy, sf->win);
  } else if (Surface* under = find(below)) {
    XWindowChanges c{};
    c.sibling = under->win;
    c.stack_mode = Above;
    // Where a window manager has framed one of the two they are no longer
    // siblings and the server refuses (BadMatch): the order among the
    // layer's windows is then the manager's to keep.
    ErrorTrap trap(s.dpy);
    XConfigureWindow(s.dpy, sf->win, CWSibling | CWStackMode, &c);
    trap.failed();
  }
  XFlush(s.dpy);
}

void surface_raise(backend::SurfaceId id) {
  Surface* sf = find(id);
  if (!sf) return;
  // Without a window manager the server raises it over every window; a
  // manager that framed it is asked to (the request is redirected to it).
  XRaiseWindow(st().dpy, sf->win);
  XFlush(st().dpy);
}

void surface_popup(backend::SurfaceId id) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf) return;
  // Override-redirect: no window manager frames, places or holds it back;
  // the layer puts it where the menu opens and raises it as it shows.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(s.dpy, sf->win, CWOverrideRedirect, &a);
  sf->popup = true;
  set_window_type(sf->win, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
  XFlush(s.dpy);
}

void surface_owner(backend::SurfaceId id, backend::SurfaceId owner) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf) return;
  Surface* o = owner ? find(owner) : nullptr;
  if (o) {
    // A window manager keeps a transient window above the one it is for.
    XSetTransientForHint(s.dpy, sf->win, o->win);
    if (!sf->popup) set_window_type(sf->win, "_NET_WM_WINDOW_TYPE_DIALOG");
  } else {
    XDeleteProperty(s.dpy, sf->win, XA_WM_TRANSIENT_FOR);
  }
  XFlush(s.dpy);
}

bool grab_input(backend::SurfaceId id) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf) return false;
  if (s.grab_surface && s.grab_surface != id) release_input();
  // The keyboard wholly; the pointer with owner events, so that the
  // layer's own windows get their input as before and only what would go
  // to another program's window comes to `win` (a click there ends the menu).
  if (!s.grabbed_keyboard)
    s.grabbed_keyboard =
        XGrabKeyboard(s.dpy, sf->win, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  if (!s.grabbed_pointer)
    s.grabbed_pointer =
        XGrabPointer(s.dpy, sf->win, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  if (s.grabbed_keyboard || s.grabbed_pointer) s.grab_surface = id;
  return s.grabbed_keyboard && s.grabbed_pointer;
}

void release_input() {
  State& s = st();
  if (!s.dpy) return;
  if (s.grabbed_pointer) XUngrabPointer(s.dpy, CurrentTime);
  if (s.grabbed_keyboard) XUngrabKeyboard(s.dpy, CurrentTime);
  if (s.grabbed_pointer || s.grabbed_keyboard) XFlush(s.dpy);
  s.grabbed_keyboard = s.grabbed_pointer = false;
  s.grab_surface = 0;
}

void surface_title(backend::SurfaceId id, const char* title) {
  Surface* sf = find(id);
  if (!sf) return;
  set_title(sf->win, title);
  XFlush(st().dpy);
}

void surface_focus(backend::SurfaceId id) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf) return;
  // A window the window manager has not mapped yet cannot take the focus;
  // the error is expected then, and the manager gives it the focus itself.
  ErrorTrap trap(s.dpy);
  s.focus_serial = NextRequest(s.dpy);
  XSetInputFocus(s.dpy, sf->win, RevertToPointerRoot, CurrentTime);
  trap.failed();
}

void surface_present(backend::SurfaceId id, const backend::PixelRef& px, const RECTL& dirty) {
  State& s = st();
  Surface* sf = find(id);
  if (!sf || !px.pels || px.cx <= 0 || px.cy <= 0 || px.stride < px.cx) return;
  // Dirty rectangle (origin bottom left of the buffer) to buffer rows
  // (top-down), clipped to the buffer.
  int32_t x0 = std::max(dirty.xLeft, 0), x1 = std::min(dirty.xRight, px.cx);
  int32_t y0 = std::max(px.cy - dirty.yTop, 0), y1 = std::min(px.cy - dirty.yBottom, px.cy);
  if (x0 >= x1 || y0 >= y1) return;
  const int32_t w = x1 - x0, h = y1 - y0;
  const uint32_t* src = px.pels + size_t(y0) * size_t(px.stride) + size_t(x0);
  if (XImage* img = shm_image_for(*sf, px.cx, px.cy)) {
    put_pels(img, x0, y0, src, px.stride, w, h);
    XShmPutImage(s.dpy, sf->win, s.gc, img, x0, y0, x0, y0, unsigned(w), unsigned(h), False);
    // The segment is written again on the next present: wait until the
    // server has read it.
    XSync(s.dpy, False);
    return;
  }
  if (s.standard_pels) {
    // The buffer already has the screen's layout: hand it to Xlib as it is.
    XImage* img = XCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(px.pels)), unsigned(px.cx),
                               unsigned(px.cy), 32, px.stride * 4);
    if (!img) return;
    XPutImage(s.dpy, sf->win, s.gc, img, x0, y0, x0, y0, unsigned(w), unsigned(h));
    img->data = nullptr;
    XDestroyImage(img);
  } else {
    XImage* img = XCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, 0, nullptr, unsigned(w),
                               unsigned(h), 32, 0);
    if (!img) return;
    std::vector<char> data(size_t(img->bytes_per_line) * size_t(h));
    img->data = data.data();
    put_pels(img, 0, 0, src, px.stride, w, h);
    XPutImage(s.dpy, sf->win, s.gc, img, 0, 0, x0, y0, unsigned(w), unsigned(h));
    img->data = nullptr;
    XDestroyImage(img);
  }
  XFlush(s.dpy);
}

}  // namespace pl::x11
