// Pointers and icons: images with a mask, drawn by WinDrawPointer. The
// resource loaders and the window manager make them with pointer_create.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "gpi_internal.h"

namespace pl::gpi {
namespace {

struct Pointer {
  int32_t cx = 0, cy = 0;
  int32_t hot_x = 0, hot_y = 0;
  std::vector<uint32_t> pels;  // rows top-down
  std::vector<uint8_t> mask;   // 1: the surface shows through (AND), 0: it does not
};

constexpr uint32_t kPointerTag = 4;  // top four bits of an HPOINTER

struct Pointers {
  std::mutex mu;
  uint32_t next = 1;
  std::map<HPOINTER, std::shared_ptr<const Pointer>> map;
};

Pointers& pointers() {
  static Pointers* p = new Pointers;
  return *p;
}

std::shared_ptr<const Pointer> pointer_get(HPOINTER h) {
  Pointers& p = pointers();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.map.find(h);
  return it == p.map.end() ? nullptr : it->second;
}

}  // namespace

HPOINTER pointer_create(int32_t cx, int32_t cy, const uint32_t* pels, const uint8_t* mask, int32_t hot_x,
                        int32_t hot_y) {
  if (cx < 1 || cy < 1 || cx > 1024 || cy > 1024) return NULLHANDLE;
  auto ptr = std::make_shared<Pointer>();
  size_t n = size_t(cx) * size_t(cy);
  try {
    ptr->pels.assign(n, 0);
    ptr->mask.assign(n, 0);
  } catch (const std::bad_alloc&) {
    return NULLHANDLE;
  }
  ptr->cx = cx;
  ptr->cy = cy;
  ptr->hot_x = hot_x;
  ptr->hot_y = hot_y;
  for (size_t i = 0; i < n; ++i) {
    if (pels) ptr->pels[i] = pels[i] & kRgbMask;
    if (mask) ptr->mask[i] = mask[i] ? 1 : 0;
  }
  Pointers& p = pointers();
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.next > 0x0FFFFFFFu) return NULLHANDLE;
  HPOINTER h = (kPointerTag << 28) | p.next++;
  p.map.emplace(h, std::move(ptr));
  return h;
}

bool pointer_info(HPOINTER hptr, int32_t* cx, int32_t* cy, int32_t* hot_x, int32_t* hot_y) {
  auto ptr = pointer_get(hptr);
  if (!ptr) return false;
  if (cx) *cx = ptr->cx;
  if (cy) *cy = ptr->cy;
  if (hot_x) *hot_x = ptr->hot_x;
  if (hot_y) *hot_y = ptr->hot_y;
  return true;
}

}  // namespace pl::gpi

using namespace pl::gpi;

PL_EXTERN_C_BEGIN

PLAPI BOOL WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG flags) {
  PresentationSpace* ps = ps_for_drawing(hps);
  auto ptr = pointer_get(hptr);
  if (!ps || !ptr || (flags & ~ULONG(DP_HALFTONED | DP_INVERTED))) return FALSE;
  Canvas c(ps->surface, ps->clip);
  const Surface& s = ps->surface;
  int32_t sx = x + ps->origin.x, sy = y + ps->origin.y;
  for (int32_t row = 0; row < ptr->cy; ++row) {
    int32_t py = sy + ptr->cy - 1 - row;  // image rows are top-down
    for (int32_t col = 0; col < ptr->cx; ++col) {
      int32_t px = sx + col;
      if ((flags & DP_HALFTONED) && ((px + py) & 1)) continue;
      size_t i = size_t(row) * ptr->cx + col;
      if (!c.visible(px, py)) continue;
      uint32_t* d = s.at(px, py);
      uint32_t pel = ptr->pels[i];
      // Inverting shows the image's own colours inverted, not the surface's.
      if ((flags & DP_INVERTED) && !ptr->mask[i]) pel = ~pel & kRgbMask;
      uint32_t v = ((ptr->mask[i] ? *d : 0u) ^ pel) & kRgbMask;
      *d = s.mono ? to_mono(v) : v;
    }
  }
  ps_damaged(*ps, RECTL{x, y, x + ptr->cx, y + ptr->cy});
  return TRUE;
}

PLAPI HPOINTER WinCreatePointerIndirect(HWND desktop, PPOINTERINFO info) {
  if (desktop != HWND_DESKTOP || !info) return NULLHANDLE;
  Bitmap* masks = bitmap_get(info->hbmPointer);
  if (!masks || masks->bits != 1 || masks->cy < 2 || masks->cy % 2) return NULLHANDLE;
  int32_t cx = masks->cx, cy = masks->cy / 2;
  Bitmap* color = nullptr;
  if (info->hbmColor) {
    color = bitmap_get(info->hbmColor);
    if (!color || color->cx != cx || color->cy != cy) return NULLHANDLE;
  }
  std::vector<uint32_t> pels(size_t(cx) * cy);
  std::vector<uint8_t> mask(size_t(cx) * cy);
  // Both masks' pels are rows top-down; the AND mask is the upper half.
  for (int32_t row = 0; row < cy; ++row)
    for (int32_t col = 0; col < cx; ++col) {
      bool and_bit = masks->pels[size_t(row) * cx + col] != 0;
      bool xor_bit = masks->pels[size_t(row + cy) * cx + col] != 0;
      size_t i = size_t(row) * cx + col;
      mask[i] = and_bit ? 1 : 0;
      if (xor_bit)
        pels[i] = kRgbMask;
      else if (!and_bit && color)
        pels[i] = color->pels[i] & kRgbMask;
    }
  return pointer_create(cx, cy, pels.data(), mask.data(), info->xHotspot, info->yHotspot);
}

PLAPI HPOINTER WinCreatePointer(HWND desktop, HBITMAP hbm, BOOL pointer, LONG xHotspot, LONG yHotspot) {
  POINTERINFO info{pointer, xHotspot, yHotspot, hbm, NULLHANDLE};
  return WinCreatePointerIndirect(desktop, &info);
}

PLAPI BOOL WinDestroyPointer(HPOINTER hptr) {
  Pointers& p = pointers();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.map.erase(hptr) ? TRUE : FALSE;
}

PL_EXTERN_C_END
