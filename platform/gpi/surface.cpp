#include "surface.h"

#include <algorithm>
#include <cstdlib>

#include "pl_gpi.h"

namespace pl::gpi {

uint32_t mix_pel(long mix, uint32_t src, uint32_t dst) {
  switch (mix) {
    case FM_OR:
      return (src | dst) & kRgbMask;
    case FM_XOR:
      return (src ^ dst) & kRgbMask;
    case FM_LEAVEALONE:
      return dst;
    case FM_AND:
      return src & dst & kRgbMask;
    case FM_INVERT:
      return ~dst & kRgbMask;
    default:
      return src & kRgbMask;  // FM_OVERPAINT, FM_DEFAULT
  }
}

bool Canvas::visible(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= s_.cx || y >= s_.cy) return false;
  return clip_.contains(x, y);
}

void Canvas::fill(const RECTL& r, uint32_t rgb, long mix) {
  if (!s_.valid() || mix == FM_LEAVEALONE) return;
  RECTL want = rect_intersect(r, s_.bounds());
  if (rect_empty(want)) return;
  bool plain = mix == FM_OVERPAINT || mix == FM_DEFAULT;
  uint32_t v = s_.mono ? to_mono(rgb & kRgbMask) : (rgb & kRgbMask);
  for (const RECTL& c : clip_.rects()) {
    RECTL i = rect_intersect(want, c);
    if (rect_empty(i)) continue;
    for (int32_t y = i.yBottom; y < i.yTop; ++y) {
      uint32_t* p = s_.at(i.xLeft, y);
      if (plain) {
        std::fill(p, p + (i.xRight - i.xLeft), v);
      } else {
        for (int32_t x = i.xLeft; x < i.xRight; ++x, ++p) put(p, rgb, mix);
      }
    }
  }
}

void Canvas::fill_halftone(const RECTL& r, uint32_t rgb, long mix) {
  if (!s_.valid() || mix == FM_LEAVEALONE) return;
  RECTL want = rect_intersect(r, s_.bounds());
  for (const RECTL& c : clip_.rects()) {
    RECTL i = rect_intersect(want, c);
    if (rect_empty(i)) continue;
    for (int32_t y = i.yBottom; y < i.yTop; ++y)
      for (int32_t x = i.xLeft + ((i.xLeft + y) & 1); x < i.xRight; x += 2) put(s_.at(x, y), rgb, mix);
  }
}

void Canvas::pel(int32_t x, int32_t y, uint32_t rgb, long mix) {
  if (visible(x, y)) put(s_.at(x, y), rgb, mix);
}

void Canvas::line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, long mix) {
  if (!s_.valid()) return;
  // Straight lines are rectangles one pel thick: the common case in controls.
  if (y0 == y1 || x0 == x1) {
    fill(RECTL{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1}, rgb, mix);
    return;
  }
  int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    pel(x0, y0, rgb, mix);
    if (x0 == x1 && y0 == y1) break;
    int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::mask(int32_t x, int32_t y, const uint8_t* bits, int32_t pitch, int32_t w, int32_t h,
                  uint32_t rgb, long mix, bool halftone) {
  if (!s_.valid() || w <= 0 || h <= 0 || mix == FM_LEAVEALONE) return;
  RECTL box = rect_intersect(RECTL{x, y, x + w, y + h}, s_.bounds());
  if (rect_empty(box)) return;
  bool plain = mix == FM_OVERPAINT || mix == FM_DEFAULT;
  uint32_t v = s_.mono ? to_mono(rgb & kRgbMask) : (rgb & kRgbMask);
  for (const RECTL& c : clip_.rects()) {
    RECTL i = rect_intersect(box, c);
    if (rect_empty(i)) continue;
    for (int32_t py = i.yBottom; py < i.yTop; ++py) {
      // Mask rows are top-down: the mask's top row sits at y + h - 1.
      const uint8_t* m = bits + (y + h - 1 - py) * pitch + (i.xLeft - x);
      uint32_t* p = s_.at(i.xLeft, py);
      for (int32_t px = i.xLeft; px < i.xRight; ++px, ++p, ++m) {
        if (!*m || (halftone && ((px + py) & 1))) continue;
        if (plain)
          *p = v;
        else
          put(p, rgb, mix);
      }
    }
  }
}

}  // namespace pl::gpi
