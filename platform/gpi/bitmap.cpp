// Bitmaps, their bits, and bit-block transfer.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "backend/backend.h"
#include "gpi_internal.h"

namespace pl::gpi {
HBITMAP bitmap_add(std::unique_ptr<Bitmap> bm);
void bitmap_free(HBITMAP hbm);
}  // namespace pl::gpi

using namespace pl::gpi;

namespace {

// Bitmaps of more pels than this are refused rather than risk the memory.
constexpr int64_t kMaxBitmapPels = int64_t(1) << 26;

bool format_ok(USHORT planes, USHORT bits) { return planes == 1 && (bits == 1 || bits == 24); }

int32_t row_bytes(int32_t bits, int32_t cx) { return ((bits * cx + 31) / 32) * 4; }

// One scan line (0 = bottom) of a surface into the external layout.
void get_row(const Surface& s, int32_t line, int32_t bits, uint8_t* out) {
  const uint32_t* p = s.row(line);
  int32_t n = row_bytes(bits, s.cx);
  if (bits == 24) {
    // Blue, green, red of each pel. On a little-endian host a pel's low
    // three bytes are in that order already: each is stored as four bytes,
    // the fourth overwritten by the next pel, so a row takes one store a
    // pel; the last pel goes byte by byte, then the row's padding.
    int32_t x = 0;
    if constexpr (std::endian::native == std::endian::little)
      for (; x + 1 < s.cx; ++x) std::memcpy(out + 3 * x, &p[x], 4);
    for (; x < s.cx; ++x) {
      uint32_t v = p[x];
      out[3 * x] = uint8_t(v);
      out[3 * x + 1] = uint8_t(v >> 8);
      out[3 * x + 2] = uint8_t(v >> 16);
    }
    std::memset(out + 3 * s.cx, 0, size_t(n - 3 * s.cx));
    return;
  }
  std::memset(out, 0, size_t(n));
  if (s.mono) {
    // Already black or white: no luminance to work out.
    for (int32_t x = 0; x < s.cx; ++x)
      if (p[x]) out[x >> 3] |= uint8_t(0x80u >> (x & 7));
  } else {
    for (int32_t x = 0; x < s.cx; ++x)
      if (is_light(p[x])) out[x >> 3] |= uint8_t(0x80u >> (x & 7));
  }
}

uint32_t rgb_of(const RGB& c) { return (uint32_t(c.bRed) << 16) | (uint32_t(c.bGreen) << 8) | c.bBlue; }

void set_row(const Surface& s, int32_t line, int32_t bits, const uint8_t* in, const uint32_t table[2]) {
  uint32_t* p = s.row(line);
  for (int32_t x = 0; x < s.cx; ++x) {
    uint32_t v;
    if (bits == 24)
      v = uint32_t(in[3 * x]) | (uint32_t(in[3 * x + 1]) << 8) | (uint32_t(in[3 * x + 2]) << 16);
    else
      v = table[(in[x >> 3] >> (7 - (x & 7))) & 1];
    p[x] = s.mono ? to_mono(v) : v;
  }
}

// The selected bitmap's surface for a bits call, or null.
Bitmap* selected_bitmap(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || ps->kind != PsKind::memory) return nullptr;
  return bitmap_get(ps->bitmap);
}

bool bits_args_ok(const Bitmap* bm, LONG start, LONG scans, PBYTE buffer, PBITMAPINFO info) {
  if (!bm || !info || info->cbFix < sizeof(BITMAPINFOHEADER)) return false;
  if (!format_ok(info->cPlanes, info->cBitCount)) return false;
  if (start < 0 || start >= bm->cy || scans < 0) return false;
  if (scans > 0 && !buffer) return false;
  return true;
}

// Raster operation on three pels: bit (P*4 + S*2 + D) of `rop` is the result.
inline uint32_t rop_apply(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC:
      return s;
    case 0x33:
      return ~s & kRgbMask;
    case 0x00:
      return 0;
    case 0xFF:
      return kRgbMask;
    case 0x55:
      return ~d & kRgbMask;
    case 0xF0:
      return p;
    default:
      break;
  }
  uint32_t r = 0;
  for (uint32_t m = 0; m < 8; ++m) {
    if (!((rop >> m) & 1)) continue;
    r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
  }
  return r & kRgbMask;
}

bool rop_uses_source(uint32_t rop) { return ((rop & 0xCC) >> 2) != (rop & 0x33); }

}  // namespace

PL_EXTERN_C_BEGIN

PLAPI HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER header, ULONG options, PBYTE init,
                              PBITMAPINFO info) {
  if (hps && !ps_get(hps)) return NULLHANDLE;
  if (!header || header->cbFix < sizeof(BITMAPINFOHEADER)) return NULLHANDLE;
  if (!format_ok(header->cPlanes, header->cBitCount)) return NULLHANDLE;
  int32_t cx = header->cx, cy = header->cy;
  if (cx < 1 || cy < 1 || cx > kMaxBitmapSide || cy > kMaxBitmapSide) return NULLHANDLE;
  if (int64_t(cx) * cy > kMaxBitmapPels) return NULLHANDLE;
  bool with_init = options & CBM_INIT;
  if (with_init && (!init || !info || info->cbFix < sizeof(BITMAPINFOHEADER) ||
                    !format_ok(info->cPlanes, info->cBitCount)))
    return NULLHANDLE;
  std::unique_ptr<Bitmap> bm;
  try {
    bm = std::make_unique<Bitmap>();
  } catch (const std::bad_alloc&) {
    return NULLHANDLE;
  }
  // Zero pels from the allocator: a large block comes as fresh pages that
  // are zero already, so a bitmap that a capture is about to fill is not
  // written twice.
  bm->pels.reset(static_cast<uint32_t*>(std::calloc(size_t(cx) * size_t(cy), sizeof(uint32_t))));
  if (!bm->pels) return NULLHANDLE;
  bm->cx = cx;
  bm->cy = cy;
  bm->bits = header->cBitCount;
  if (with_init) {
    uint32_t table[2] = {0, kRgbMask};
    if (info->cBitCount == 1) {
      table[0] = rgb_of(info->argbColor[0]);
      table[1] = rgb_of((&info->argbColor[0])[1]);
    }
    Surface s = bm->surface();
    int32_t n = row_bytes(info->cBitCount, cx);
    for (int32_t line = 0; line < cy; ++line)
      set_row(s, line, info->cBitCount, init + size_t(line) * n, table);
  }
  return bitmap_add(std::move(bm));
}

PLAPI HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || ps->kind != PsKind::memory) return HBM_ERROR;
  Bitmap* next = nullptr;
  if (hbm) {
    next = bitmap_get(hbm);
    if (!next || (next->selected_in && next->selected_in != hps)) return HBM_ERROR;
  }
  HBITMAP prev = ps->bitmap;
  if (Bitmap* old = bitmap_get(prev)) old->selected_in = 0;
  ps->bitmap = hbm;
  ps->origin = POINTL{0, 0};
  if (next) {
    next->selected_in = hps;
    ps->surface = next->surface();
    ps->clip = Region(ps->surface.bounds());
  } else {
    ps->surface = Surface{};
    ps->clip.clear();
  }
  return prev;
}

PLAPI BOOL GpiDeleteBitmap(HBITMAP hbm) {
  Bitmap* bm = bitmap_get(hbm);
  if (!bm || bm->selected_in) return FALSE;
  bitmap_free(hbm);
  return TRUE;
}

PLAPI BOOL GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER header) {
  Bitmap* bm = bitmap_get(hbm);
  if (!bm || !header) return FALSE;
  header->cbFix = sizeof(BITMAPINFOHEADER);
  header->cx = USHORT(bm->cx);
  header->cy = USHORT(bm->cy);
  header->cPlanes = 1;
  header->cBitCount = bm->bits;
  return TRUE;
}

PLAPI BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG count, PLONG formats) {
  if (!ps_get(hps) || !formats || count <= 0) return FALSE;
  static const LONG kFormats[] = {1, 24, 1, 1};
  for (LONG i = 0; i < count && i < LONG(sizeof kFormats / sizeof kFormats[0]); ++i) formats[i] = kFormats[i];
  return TRUE;
}

PLAPI LONG GpiQueryBitmapBits(HPS hps, LONG start, LONG scans, PBYTE buffer, PBITMAPINFO info) {
  Bitmap* bm = selected_bitmap(hps);
  if (!bits_args_ok(bm, start, scans, buffer, info)) return GPI_ALTERROR;
  int32_t bits = info->cBitCount;
  info->cx = USHORT(bm->cx);
  info->cy = USHORT(bm->cy);
  if (bits == 1) {
    RGB* table = &info->argbColor[0];
    table[0] = RGB{0, 0, 0};
    table[1] = RGB{0xFF, 0xFF, 0xFF};
  }
  LONG lines = std::min<LONG>(scans, bm->cy - start);
  Surface s = bm->surface();
  int32_t n = row_bytes(bits, bm->cx);
  for (LONG i = 0; i < lines; ++i) get_row(s, int32_t(start + i), bits, buffer + size_t(i) * n);
  return lines;
}

PLAPI LONG GpiSetBitmapBits(HPS hps, LONG start, LONG scans, PBYTE buffer, PBITMAPINFO info) {
  Bitmap* bm = selected_bitmap(hps);
  if (!bits_args_ok(bm, start, scans, buffer, info)) return GPI_ALTERROR;
  int32_t bits = info->cBitCount;
  uint32_t table[2] = {0, kRgbMask};
  if (bits == 1) {
    table[0] = rgb_of(info->argbColor[0]);
    table[1] = rgb_of((&info->argbColor[0])[1]);
  }
  LONG lines = std::min<LONG>(scans, bm->cy - start);
  Surface s = bm->surface();
  int32_t n = row_bytes(bits, bm->cx);
  for (LONG i = 0; i < lines; ++i) set_row(s, int32_t(start + i), bits, buffer + size_t(i) * n, table);
  if (PresentationSpace* ps = ps_get(hps)) ps_damaged(*ps, RECTL{0, start, bm->cx, start + lines});
  return lines;
}

PLAPI LONG GpiBitBlt(HPS target, HPS source, LONG count, PPOINTL points, LONG rop, ULONG options) {
  PresentationSpace* dst = ps_for_drawing(target);
  if (!dst || !points || rop < 0 || rop > 0xFF || options > BBO_IGNORE) return GPI_ERROR;
  bool uses_src = rop_uses_source(uint32_t(rop));
  if (count != 3 && count != 4 && !(count == 2 && !uses_src)) return GPI_ERROR;
  uint32_t pattern;
  if (!color_rgb(*dst, dst->color, pattern)) return GPI_ERROR;
  if (dst->surface.mono) pattern = to_mono(pattern);

  RECTL t{points[0].x, points[0].y, points[1].x, points[1].y};
  if (rect_empty(t)) return GPI_OK;
  int32_t tw = t.xRight - t.xLeft, th = t.yTop - t.yBottom;

  // The source pels, converted to the target's format, in a buffer of the
  // source rectangle (rows top-down); `have` marks pels the source has.
  int32_t sw = tw, sh = th;
  std::vector<uint32_t> src;
  RECTL have{0, 0, 0, 0};  // in buffer coordinates (origin bottom left)
  if (uses_src) {
    PresentationSpace* sp = ps_get(source);
    if (!sp) return GPI_ERROR;
    if (sp->refresh) sp->refresh(*sp);
    POINTL s0 = points[2];
    if (count == 4) {
      sw = points[3].x - s0.x;
      sh = points[3].y - s0.y;
      if (sw <= 0 || sh <= 0) return GPI_ERROR;
    }
    // The source rectangle on the source surface, cut to the surface.
    RECTL sr{s0.x + sp->origin.x, s0.y + sp->origin.y, s0.x + sp->origin.x + sw, s0.y + sp->origin.y + sh};
    RECTL bounds = sp->surface.bounds();
    if (sp->kind != PsKind::screen && !sp->surface.valid()) return GPI_ERROR;
    RECTL cut = rect_intersect(sr, bounds);
    if (rect_empty(cut)) return GPI_OK;  // nothing of the source exists
    have = rect_offset(cut, -sr.xLeft, -sr.yBottom);
    // A capture: the whole source on the screen, copied unchanged into a
    // colour target that takes all of it. The screen's pels go straight
    // into the target's rows, converted once, with no buffer between.
    const RECTL ts = rect_offset(t, dst->origin.x, dst->origin.y);
    const auto& clip = dst->clip.rects();
    auto inside = [](const RECTL& a, const RECTL& b) {
      return a.xLeft >= b.xLeft && a.yBottom >= b.yBottom && a.xRight <= b.xRight && a.yTop <= b.yTop;
    };
    if (sp->kind == PsKind::screen && dst->kind == PsKind::memory && rop == ROP_SRCCOPY && sw == tw &&
        sh == th && !dst->surface.mono && inside(sr, cut) && clip.size() == 1 && inside(ts, clip[0]) &&
        inside(ts, dst->surface.bounds())) {
      const Surface& ds = dst->surface;
      if (!pl::backend::current().read_screen(cut, ds.at(ts.xLeft, ts.yTop - 1), ds.stride)) return GPI_ERROR;
      ps_damaged(*dst, t);
      return GPI_OK;
    }
    try {
      src.assign(size_t(sw) * size_t(sh), 0);
    } catch (const std::bad_alloc&) {
      return GPI_ERROR;
    }
    // Buffer row of buffer line y (origin bottom): sh - 1 - y.
    uint32_t* first = src.data() + size_t(sh - have.yTop) * sw + have.xLeft;
    if (sp->kind == PsKind::screen) {
      if (!pl::backend::current().read_screen(cut, first, sw)) return GPI_ERROR;
    } else {
      for (int32_t y = cut.yBottom; y < cut.yTop; ++y) {
        const uint32_t* from = sp->surface.at(cut.xLeft, y);
        uint32_t* to = src.data() + size_t(sh - 1 - (y - sr.yBottom)) * sw + (cut.xLeft - sr.xLeft);
        std::memcpy(to, from, size_t(cut.xRight - cut.xLeft) * sizeof(uint32_t));
      }
    }
    if (dst->surface.mono && (sp->kind == PsKind::screen || !sp->surface.mono))
      for (uint32_t& v : src) v = to_mono(v);
    else
      for (uint32_t& v : src) v &= kRgbMask;
  }

  const Surface& ds = dst->surface;
  RECTL ts = rect_offset(t, dst->origin.x, dst->origin.y);
  bool stretch = uses_src && (sw != tw || sh != th);
  // The two raster operations of screen captures run without a per-pel
  // dispatch; both keep black and white black and white.
  bool straight = uses_src && !stretch && (rop == ROP_SRCCOPY || rop == ROP_NOTSRCCOPY);
  for (const RECTL& c : dst->clip.rects()) {
    RECTL i = rect_intersect(rect_intersect(ts, c), ds.bounds());
    if (rect_empty(i)) continue;
    for (int32_t y = i.yBottom; y < i.yTop; ++y) {
      int32_t by = y - ts.yBottom;  // target line within the rectangle
      int32_t sy = stretch ? int32_t((int64_t(by) * sh) / th) : by;
      if (uses_src && (sy < have.yBottom || sy >= have.yTop)) continue;
      const uint32_t* srow = uses_src ? src.data() + size_t(sh - 1 - sy) * sw : nullptr;
      uint32_t* d = ds.at(i.xLeft, y);
      if (straight) {
        int32_t x0 = std::max<int32_t>(i.xLeft, ts.xLeft + have.xLeft);
        int32_t x1 = std::min<int32_t>(i.xRight, ts.xLeft + have.xRight);
        if (x1 <= x0) continue;
        const uint32_t* from = srow + (x0 - ts.xLeft);
        uint32_t* to = ds.at(x0, y);
        if (rop == ROP_SRCCOPY)
          std::memcpy(to, from, size_t(x1 - x0) * sizeof(uint32_t));
        else
          for (int32_t n = x1 - x0; n > 0; --n) *to++ = ~*from++ & kRgbMask;
        continue;
      }
      for (int32_t x = i.xLeft; x < i.xRight; ++x, ++d) {
        uint32_t s = 0;
        if (uses_src) {
          int32_t bx = x - ts.xLeft;
          int32_t sx = stretch ? int32_t((int64_t(bx) * sw) / tw) : bx;
          if (sx < have.xLeft || sx >= have.xRight) continue;
          s = srow[sx];
        }
        uint32_t v = rop_apply(uint32_t(rop), pattern, s, *d);
        *d = ds.mono ? to_mono(v) : v;
      }
    }
  }
  ps_damaged(*dst, t);
  return GPI_OK;
}

PL_EXTERN_C_END
