// Handle tables, colours, device contexts, presentation spaces and the
// screen presentation space.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <cstring>

#include "backend/backend.h"
#include "gpi_internal.h"

namespace pl::gpi {

const std::array<uint32_t, 16> kDefaultPalette = {
    0xFFFFFF,  // 0 background: white
    0x0000FF,  // 1 blue
    0xFF0000,  // 2 red
    0xFF00FF,  // 3 pink
    0x00FF00,  // 4 green
    0x00FFFF,  // 5 cyan
    0xFFFF00,  // 6 yellow
    0x000000,  // 7 neutral: black
    0x808080,  // 8 dark grey
    0x000080,  // 9 dark blue
    0x800000,  // 10 dark red
    0x800080,  // 11 dark pink
    0x008000,  // 12 dark green
    0x008080,  // 13 dark cyan
    0x808000,  // 14 brown
    0xCCCCCC,  // 15 pale grey
};

namespace {

// Pointers (tag 4) keep a table of their own in pointer.cpp.
enum Tag : uint32_t { kTagDc = 1, kTagPs = 2, kTagBitmap = 3 };

template <class T>
class Table {
 public:
  explicit Table(uint32_t tag) : tag_(tag) {}
  LHANDLE add(std::unique_ptr<T> obj, T*& out) {
    if (next_ > 0x0FFFFFFFu) return 0;  // exhausted: refuse rather than reuse
    LHANDLE h = (tag_ << 28) | next_++;
    out = obj.get();
    map_.emplace(h, std::move(obj));
    return h;
  }
  T* get(LHANDLE h) {
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second.get();
  }
  void erase(LHANDLE h) { map_.erase(h); }

 private:
  uint32_t tag_;
  uint32_t next_ = 1;
  std::map<LHANDLE, std::unique_ptr<T>> map_;
};

struct State {
  std::recursive_mutex mu;
  Table<DeviceContext> dcs{kTagDc};
  Table<PresentationSpace> pss{kTagPs};
  Table<Bitmap> bitmaps{kTagBitmap};
  WindowHooks hooks;
  // Read by vis_locked without the lock: every thread's painting asks.
  std::atomic<int> vis_lock{0};
};

State& st() {
  static State* s = new State;  // outlives every static destructor that might still draw
  return *s;
}

}  // namespace

PresentationSpace* ps_get(HPS hps) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  return st().pss.get(hps);
}

Bitmap* bitmap_get(HBITMAP hbm) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  return st().bitmaps.get(hbm);
}

HPS ps_new(PsKind kind) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  auto ps = std::make_unique<PresentationSpace>();
  ps->kind = kind;
  PresentationSpace* p = nullptr;
  HPS h = st().pss.add(std::move(ps), p);
  if (p) p->handle = h;
  return h;
}

void ps_free(HPS hps) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  st().pss.erase(hps);
}

// Bitmaps are made and freed by bitmap.cpp through these two.
HBITMAP bitmap_add(std::unique_ptr<Bitmap> bm) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  Bitmap* p = nullptr;
  HBITMAP h = st().bitmaps.add(std::move(bm), p);
  if (p) p->handle = h;
  return h;
}

void bitmap_free(HBITMAP hbm) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  st().bitmaps.erase(hbm);
}

bool index_rgb(LONG index, uint32_t& rgb) {
  switch (index) {
    case CLR_WHITE:
      rgb = 0xFFFFFF;
      return true;
    case CLR_BLACK:
      rgb = 0x000000;
      return true;
    case CLR_DEFAULT:
      rgb = kDefaultPalette[CLR_NEUTRAL];
      return true;
    case CLR_TRUE:
      rgb = 0xFFFFFF;
      return true;
    case CLR_FALSE:
      rgb = 0x000000;
      return true;
    default:
      if (index < 0 || index > 15) return false;
      rgb = kDefaultPalette[size_t(index)];
      return true;
  }
}

bool color_rgb(const PresentationSpace& ps, LONG color, uint32_t& rgb) {
  if (color < 0) return index_rgb(color, rgb);
  if (ps.rgb_mode) {
    if (uint32_t(color) > kRgbMask) return false;
    rgb = uint32_t(color);
    return true;
  }
  if (color > 15) return false;
  rgb = ps.palette[size_t(color)];
  return true;
}

bool presparam_rgb(ULONG id, const void* value, ULONG cb, uint32_t& rgb) {
  if (!value || cb < 4 || id < PP_FOREGROUNDCOLOR || id > PP_BORDERCOLORINDEX) return false;
  LONG v;
  std::memcpy(&v, value, sizeof v);
  if (id % 2 == 0) return index_rgb(v, rgb);  // the *INDEX ids are the even ones
  if (uint32_t(v) > kRgbMask) return false;
  rgb = uint32_t(v);
  return true;
}

const Font* ps_font(const PresentationSpace& ps) { return ps.font ? ps.font : font_system(); }

bool ps_set_font(HPS hps, const char* name) {
  PresentationSpace* ps = ps_get(hps);
  const Font* f = font_find(name);
  if (!ps || !f) return false;
  ps->font = f;
  return true;
}

void ps_set_font(HPS hps, const Font* font) {
  if (PresentationSpace* ps = ps_get(hps)) ps->font = font;
}

PresentationSpace* ps_for_drawing(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || ps->kind == PsKind::screen) return nullptr;
  if (ps->refresh) ps->refresh(*ps);
  return ps;
}

void ps_damaged(PresentationSpace& ps, const RECTL& r) {
  if (!ps.damaged) return;
  RECTL s = rect_intersect(rect_offset(r, ps.origin.x, ps.origin.y), ps.clip.bounds());
  if (!rect_empty(s)) ps.damaged(s);
}

HPS window_ps_new(HWND hwnd, std::function<void(PresentationSpace&)> refresh,
                  std::function<void(const RECTL&)> damaged) {
  HPS h = ps_new(PsKind::window);
  if (PresentationSpace* ps = ps_get(h)) {
    ps->hwnd = hwnd;
    ps->refresh = std::move(refresh);
    ps->damaged = std::move(damaged);
    if (ps->refresh) ps->refresh(*ps);
  }
  return h;
}

void set_window_hooks(const WindowHooks& hooks) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  st().hooks = hooks;
}

bool vis_locked() { return st().vis_lock > 0; }

}  // namespace pl::gpi

using namespace pl::gpi;

PL_EXTERN_C_BEGIN

PLAPI HDC DevOpenDC(HAB, LONG type, PSZ token, LONG, PDEVOPENDATA, HDC) {
  if (type != OD_MEMORY) return NULLHANDLE;
  if (token && std::strcmp(token, "*") != 0) return NULLHANDLE;
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  auto dc = std::make_unique<DeviceContext>();
  DeviceContext* p = nullptr;
  HDC h = st().dcs.add(std::move(dc), p);
  if (p) p->handle = h;
  return h;
}

PLAPI LONG DevCloseDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  DeviceContext* dc = st().dcs.get(hdc);
  if (!dc || dc->ps) return DEV_ERROR;
  st().dcs.erase(hdc);
  return DEV_OK;
}

PLAPI HPS GpiCreatePS(HAB, HDC hdc, PSIZEL, ULONG options) {
  ULONG units = options & 0x00FFu;
  if (units != PU_PELS && units != PU_ARBITRARY) return NULLHANDLE;
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  DeviceContext* dc = nullptr;
  if (options & GPIA_ASSOC) {
    dc = st().dcs.get(hdc);
    if (!dc || dc->ps) return NULLHANDLE;
  }
  HPS h = ps_new(PsKind::memory);
  if (dc) {
    dc->ps = h;
    st().pss.get(h)->dc = hdc;
  }
  return h;
}

PLAPI BOOL GpiDestroyPS(HPS hps) {
  std::lock_guard<std::recursive_mutex> lock(st().mu);
  PresentationSpace* ps = st().pss.get(hps);
  if (!ps || ps->kind != PsKind::memory) return FALSE;
  if (Bitmap* bm = st().bitmaps.get(ps->bitmap)) bm->selected_in = 0;
  if (DeviceContext* dc = st().dcs.get(ps->dc)) dc->ps = 0;
  st().pss.erase(hps);
  return TRUE;
}

PLAPI HPS WinGetScreenPS(HWND desktop) {
  if (desktop != HWND_DESKTOP) return NULLHANDLE;
  HPS h = ps_new(PsKind::screen);
  if (PresentationSpace* ps = ps_get(h)) {
    pl::backend::Backend& b = pl::backend::current();
    // No pels: the screen is read on demand. The bounds still clip.
    ps->surface = Surface{nullptr, 0, b.screen_cx(), b.screen_cy(), false};
    ps->clip = Region(ps->surface.bounds());
  }
  return h;
}

PLAPI BOOL WinReleasePS(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps) return FALSE;
  if (ps->kind == PsKind::screen) {
    ps_free(hps);
    return TRUE;
  }
  if (ps->kind == PsKind::window) {
    bool (*release)(HPS) = st().hooks.release_ps;
    if (release) return release(hps) ? TRUE : FALSE;
    ps_free(hps);
    return TRUE;
  }
  return FALSE;
}

PLAPI BOOL WinLockVisRegions(HWND desktop, BOOL lock) {
  if (desktop != HWND_DESKTOP) return FALSE;
  void (*unlocked)() = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(st().mu);
    if (lock) {
      ++st().vis_lock;
    } else {
      if (st().vis_lock == 0) return FALSE;
      if (--st().vis_lock == 0) unlocked = st().hooks.vis_unlocked;
    }
  }
  if (unlocked) unlocked();
  return TRUE;
}

PLAPI ULONG PlQueryScreenChanges(void) { return ULONG(pl::backend::current().screen_changes()); }

PLAPI BOOL PlWaitScreenChange(ULONG seen, ULONG ms) {
  pl::backend::Backend& b = pl::backend::current();
  if (b.screen_changes() != uint32_t(seen)) return TRUE;
  if (ms == 0) return FALSE;
  return b.wait_screen_change(uint32_t(seen), b.now_ns() + uint64_t(ms) * 1000000ull) ? TRUE : FALSE;
}

PL_EXTERN_C_END
