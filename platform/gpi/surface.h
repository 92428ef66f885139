// The pixel surfaces presentation spaces draw on, and the raster primitives
// that draw on them under a clipping region.
//
// A surface is 32 bits per pel, 0x00RRGGBB, rows top-down in memory (as the
// display backend takes them), but addressed with the origin at the bottom
// left, y upwards, like every coordinate of the layer. A monochrome surface
// (a 1-bit bitmap) holds only black and white pels; whatever is drawn on it
// is reduced by the luminance rule of to_mono().
#ifndef PL_GPI_SURFACE_H
#define PL_GPI_SURFACE_H

#include <cstdint>

#include "pl_types.h"
#include "region.h"

namespace pl::gpi {

struct Surface {
  uint32_t* pels = nullptr;
  int32_t stride = 0;  // pels from one row to the next
  int32_t cx = 0, cy = 0;
  bool mono = false;

  uint32_t* row(int32_t y) const { return pels + (cy - 1 - y) * stride; }
  uint32_t* at(int32_t x, int32_t y) const { return row(y) + x; }
  RECTL bounds() const { return RECTL{0, 0, cx, cy}; }
  bool valid() const { return pels && cx > 0 && cy > 0; }
};

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

// Colour to monochrome, the one rule of the layer: white when the luminance
// (299 R + 587 G + 114 B) / 1000 is at least 128, black otherwise.
constexpr uint32_t kMonoThreshold = 128;
inline bool is_light(uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // floor(x / 1000) >= t exactly when x >= t * 1000: no division per pel.
  return 299 * r + 587 * g + 114 * b >= kMonoThreshold * 1000;
}
inline uint32_t to_mono(uint32_t rgb) { return is_light(rgb) ? kRgbMask : 0u; }

// How a drawn pel meets the one beneath (the FM_* mixes).
uint32_t mix_pel(long mix, uint32_t src, uint32_t dst);

// Drawing on a surface, clipped to a region (surface coordinates). Every
// primitive takes surface coordinates and reports nothing: what falls outside
// the clip is simply not drawn.
class Canvas {
 public:
  Canvas(const Surface& s, const Region& clip) : s_(s), clip_(clip) {}

  const Surface& surface() const { return s_; }
  const Region& clip() const { return clip_; }

  void fill(const RECTL& r, uint32_t rgb, long mix);
  // Every other pel of the rectangle, in a checkerboard fixed to the surface.
  void fill_halftone(const RECTL& r, uint32_t rgb, long mix);
  void pel(int32_t x, int32_t y, uint32_t rgb, long mix);
  // A line with both end pels.
  void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, long mix);
  // Where a 1-bit mask (one byte per pel, rows top-down, `w` x `h`) is set,
  // draws the colour; the mask's lower left corner goes to (x, y).
  void mask(int32_t x, int32_t y, const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, uint32_t rgb,
            long mix, bool halftone);

  bool visible(int32_t x, int32_t y) const;

 private:
  void put(uint32_t* p, uint32_t rgb, long mix) const {
    uint32_t v = mix_pel(mix, rgb, *p);
    *p = s_.mono ? to_mono(v) : v;
  }
  Surface s_;
  const Region& clip_;
};

}  // namespace pl::gpi

#endif
