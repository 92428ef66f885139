// Windows of other applications: the X focus window when it is not ours,
// named by a stable pseudo-handle (kForeignHandleTag in the top byte, an
// index in the low 24 bits), and the class of its WM_CLASS.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "x11_internal.h"

namespace pl::x11 {
namespace {

constexpr uint32_t kIndexMask = 0x00FFFFFFu;
constexpr int kMaxTreeDepth = 64;  // guards a walk up a tree that changes meanwhile

Window window_of(HWND pseudo) {
  State& s = st();
  if (!backend::is_foreign_handle(pseudo)) return 0;
  uint32_t i = pseudo & kIndexMask;
  return i < s.foreign_windows.size() ? s.foreign_windows[i] : 0;
}

Window parent_of(Window w) {
  State& s = st();
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  ErrorTrap trap(s.dpy);
  Status ok = XQueryTree(s.dpy, w, &root, &parent, &kids, &n);
  if (kids) XFree(kids);
  return ok && !trap.failed() ? parent : 0;
}

// With focus PointerRoot the keyboard follows the pointer: the window that
// has it is the top-level under the pointer.
Window toplevel_under_pointer() {
  State& s = st();
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(s.dpy, s.root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
  return child;
}

}  // namespace

HWND pseudo_handle(Window w) {
  State& s = st();
  if (!w) return 0;
  auto it = s.foreign_handle.find(w);
  if (it != s.foreign_handle.end()) return it->second;
  if (s.foreign_windows.size() > kIndexMask) return 0;  // 16 million windows seen: none left
  HWND h = backend::kForeignHandleTag | HWND(s.foreign_windows.size());
  s.foreign_windows.push_back(w);
  s.foreign_handle.emplace(w, h);
  return h;
}

Window focus_window() {
  State& s = st();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(s.dpy, &focus, &revert);
  if (focus == PointerRoot) focus = toplevel_under_pointer();
  return focus == s.root ? 0 : focus;
}

HWND foreign_focus() {
  State& s = st();
  if (!s.dpy) return 0;
  Window focus = focus_window();
  if (!focus) return 0;
  if (own_surface_of(focus)) return 0;
  return pseudo_handle(focus);
}

bool foreign_class(HWND pseudo, char* buf, int cb) {
  State& s = st();
  if (!buf || cb <= 0) return false;
  buf[0] = 0;
  Window w = window_of(pseudo);
  if (!s.dpy || !w) return false;
  // The class of the window's WM_CLASS, or of its nearest ancestor that has
  // one (focus often sits on a child of the application's top-level).
  for (int depth = 0; w && w != s.root && depth < kMaxTreeDepth; ++depth) {
    XClassHint hint{};
    Status got;
    {
      ErrorTrap trap(s.dpy);
      got = XGetClassHint(s.dpy, w, &hint);
      if (trap.failed()) got = 0;
    }
    if (got) {
      const char* cls = hint.res_class ? hint.res_class : "";
      size_t n = std::min(std::strlen(cls), size_t(cb - 1));
      std::memcpy(buf, cls, n);
      buf[n] = 0;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return true;
    }
    w = parent_of(w);
  }
  return false;
}

}  // namespace pl::x11
