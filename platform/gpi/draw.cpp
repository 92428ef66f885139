// Attributes and the drawing primitives of presentation spaces: colours,
// mixes, lines, boxes, pels, rectangles and borders.
#include <algorithm>
#include <cstring>

#include "backend/backend.h"
#include "gpi_internal.h"

using namespace pl::gpi;

namespace {

Canvas canvas_of(PresentationSpace& ps) { return Canvas(ps.surface, ps.clip); }

RECTL to_surface(const PresentationSpace& ps, const RECTL& r) {
  return rect_offset(r, ps.origin.x, ps.origin.y);
}

bool valid_mix(LONG m) {
  switch (m) {
    case FM_DEFAULT:
    case FM_OR:
    case FM_OVERPAINT:
    case FM_XOR:
    case FM_LEAVEALONE:
    case FM_AND:
    case FM_INVERT:
      return true;
    default:
      return false;
  }
}

// Index of the palette colour nearest to `rgb` (squared distance; the first
// of equals wins, so exact matches always give their own index).
LONG nearest_index(const PresentationSpace& ps, uint32_t rgb) {
  LONG best = 0;
  uint64_t best_d = ~0ull;
  for (size_t i = 0; i < ps.palette.size(); ++i) {
    uint32_t p = ps.palette[i];
    int64_t dr = int64_t((p >> 16) & 0xFF) - int64_t((rgb >> 16) & 0xFF);
    int64_t dg = int64_t((p >> 8) & 0xFF) - int64_t((rgb >> 8) & 0xFF);
    int64_t db = int64_t(p & 0xFF) - int64_t(rgb & 0xFF);
    uint64_t d = uint64_t(dr * dr + dg * dg + db * db);
    if (d < best_d) {
      best_d = d;
      best = LONG(i);
    }
  }
  return best;
}

void fill_ps(PresentationSpace& ps, const RECTL& r, uint32_t rgb, LONG mix) {
  Canvas c = canvas_of(ps);
  c.fill(to_surface(ps, r), rgb, mix);
  ps_damaged(ps, r);
}

}  // namespace

PL_EXTERN_C_BEGIN

PLAPI BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, PLONG table) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || count < 0 || (count > 0 && !table)) return FALSE;
  if (options & LCOL_RESET) {
    ps->palette = kDefaultPalette;
    ps->rgb_mode = false;
  }
  switch (format) {
    case LCOLF_DEFAULT:
      return TRUE;
    case LCOLF_RGB:
      ps->rgb_mode = true;
      return TRUE;
    case LCOLF_CONSECRGB:
      if (start < 0 || start + count > 16) return FALSE;
      for (LONG i = 0; i < count; ++i)
        if (uint32_t(table[i]) > kRgbMask) return FALSE;
      for (LONG i = 0; i < count; ++i) ps->palette[size_t(start + i)] = uint32_t(table[i]);
      ps->rgb_mode = false;
      return TRUE;
    case LCOLF_INDRGB:
      if (count % 2) return FALSE;
      for (LONG i = 0; i < count; i += 2)
        if (table[i] < 0 || table[i] > 15 || uint32_t(table[i + 1]) > kRgbMask) return FALSE;
      for (LONG i = 0; i < count; i += 2) ps->palette[size_t(table[i])] = uint32_t(table[i + 1]);
      ps->rgb_mode = false;
      return TRUE;
    default:
      return FALSE;
  }
}

PLAPI LONG GpiQueryRGBColor(HPS hps, ULONG, LONG color) {
  PresentationSpace* ps = ps_get(hps);
  uint32_t rgb;
  if (!ps || !color_rgb(*ps, color, rgb)) return GPI_ALTERROR;
  return LONG(rgb);
}

PLAPI BOOL GpiSetColor(HPS hps, LONG color) {
  PresentationSpace* ps = ps_get(hps);
  uint32_t rgb;
  if (!ps || !color_rgb(*ps, color, rgb)) return FALSE;
  ps->color = color;
  return TRUE;
}

PLAPI LONG GpiQueryColor(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  return ps ? ps->color : CLR_ERROR;
}

PLAPI BOOL GpiSetBackColor(HPS hps, LONG color) {
  PresentationSpace* ps = ps_get(hps);
  uint32_t rgb;
  if (!ps || !color_rgb(*ps, color, rgb)) return FALSE;
  ps->back_color = color;
  return TRUE;
}

PLAPI LONG GpiQueryBackColor(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  return ps ? ps->back_color : CLR_ERROR;
}

PLAPI BOOL GpiSetMix(HPS hps, LONG mix) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !valid_mix(mix)) return FALSE;
  ps->mix = mix == FM_DEFAULT ? FM_OVERPAINT : mix;
  return TRUE;
}

PLAPI LONG GpiQueryMix(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  return ps ? ps->mix : FM_ERROR;
}

PLAPI BOOL GpiSetBackMix(HPS hps, LONG mix) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || (mix != BM_DEFAULT && mix != BM_OVERPAINT && mix != BM_LEAVEALONE)) return FALSE;
  ps->back_mix = mix == BM_DEFAULT ? BM_LEAVEALONE : mix;
  return TRUE;
}

PLAPI LONG GpiQueryBackMix(HPS hps) {
  PresentationSpace* ps = ps_get(hps);
  return ps ? ps->back_mix : BM_ERROR;
}

PLAPI BOOL GpiMove(HPS hps, PPOINTL ptl) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !ptl) return FALSE;
  ps->pos = *ptl;
  return TRUE;
}

PLAPI BOOL GpiSetCurrentPosition(HPS hps, PPOINTL ptl) { return GpiMove(hps, ptl); }

PLAPI BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL ptl) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !ptl) return FALSE;
  *ptl = ps->pos;
  return TRUE;
}

PLAPI LONG GpiLine(HPS hps, PPOINTL ptl) {
  PresentationSpace* ps = ps_for_drawing(hps);
  uint32_t rgb;
  if (!ps || !ptl || !color_rgb(*ps, ps->color, rgb)) return GPI_ERROR;
  Canvas c = canvas_of(*ps);
  POINTL a = ps->pos, b = *ptl;
  c.line(a.x + ps->origin.x, a.y + ps->origin.y, b.x + ps->origin.x, b.y + ps->origin.y, rgb, ps->mix);
  ps_damaged(*ps,
             RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
  ps->pos = b;
  return GPI_OK;
}

PLAPI LONG GpiBox(HPS hps, LONG control, PPOINTL corner, LONG, LONG) {
  PresentationSpace* ps = ps_for_drawing(hps);
  uint32_t rgb;
  if (!ps || !corner || !color_rgb(*ps, ps->color, rgb)) return GPI_ERROR;
  if (control != DRO_FILL && control != DRO_OUTLINE && control != DRO_OUTLINEFILL) return GPI_ERROR;
  RECTL r{std::min(ps->pos.x, corner->x), std::min(ps->pos.y, corner->y), std::max(ps->pos.x, corner->x) + 1,
          std::max(ps->pos.y, corner->y) + 1};
  if (control == DRO_OUTLINE && r.xRight - r.xLeft > 2 && r.yTop - r.yBottom > 2) {
    // Four sides, each pel once, so that XOR mixes come out right.
    Canvas c = canvas_of(*ps);
    RECTL s = to_surface(*ps, r);
    c.fill({s.xLeft, s.yBottom, s.xRight, s.yBottom + 1}, rgb, ps->mix);
    c.fill({s.xLeft, s.yTop - 1, s.xRight, s.yTop}, rgb, ps->mix);
    c.fill({s.xLeft, s.yBottom + 1, s.xLeft + 1, s.yTop - 1}, rgb, ps->mix);
    c.fill({s.xRight - 1, s.yBottom + 1, s.xRight, s.yTop - 1}, rgb, ps->mix);
    ps_damaged(*ps, r);
  } else {
    // Interior and outline share the one colour, so both are a solid box.
    fill_ps(*ps, r, rgb, ps->mix);
  }
  return GPI_OK;
}

PLAPI LONG GpiSetPel(HPS hps, PPOINTL ptl) {
  PresentationSpace* ps = ps_for_drawing(hps);
  uint32_t rgb;
  if (!ps || !ptl || !color_rgb(*ps, ps->color, rgb)) return GPI_ERROR;
  fill_ps(*ps, RECTL{ptl->x, ptl->y, ptl->x + 1, ptl->y + 1}, rgb, ps->mix);
  return GPI_OK;
}

PLAPI LONG GpiQueryPel(HPS hps, PPOINTL ptl) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !ptl) return CLR_ERROR;
  if (ps->refresh) ps->refresh(*ps);
  int32_t x = ptl->x + ps->origin.x, y = ptl->y + ps->origin.y;
  if (x < 0 || y < 0 || x >= ps->surface.cx || y >= ps->surface.cy) return CLR_ERROR;
  uint32_t rgb = 0;
  if (ps->kind == PsKind::screen) {
    RECTL r{x, y, x + 1, y + 1};
    if (!pl::backend::current().read_screen(r, &rgb, 1)) return CLR_ERROR;
  } else {
    if (!ps->surface.valid()) return CLR_ERROR;
    rgb = *ps->surface.at(x, y);
  }
  rgb &= kRgbMask;
  return ps->rgb_mode ? LONG(rgb) : nearest_index(*ps, rgb);
}

PLAPI BOOL GpiErase(HPS hps) {
  PresentationSpace* ps = ps_for_drawing(hps);
  uint32_t rgb;
  if (!ps || !color_rgb(*ps, ps->back_color, rgb)) return FALSE;
  RECTL all = rect_offset(ps->surface.bounds(), -ps->origin.x, -ps->origin.y);
  fill_ps(*ps, all, rgb, FM_OVERPAINT);
  return TRUE;
}

PLAPI BOOL WinFillRect(HPS hps, PRECTL rect, LONG color) {
  PresentationSpace* ps = ps_for_drawing(hps);
  uint32_t rgb;
  if (!ps || !rect || !color_rgb(*ps, color, rgb)) return FALSE;
  fill_ps(*ps, *rect, rgb, FM_OVERPAINT);
  return TRUE;
}

PLAPI BOOL WinDrawBorder(HPS hps, PRECTL rect, LONG cx, LONG cy, LONG clrFore, LONG clrBack, USHORT flags) {
  PresentationSpace* ps = ps_for_drawing(hps);
  if (!ps || !rect || cx < 0 || cy < 0) return FALSE;
  if (flags & DB_AREAATTRS) {
    clrFore = ps->color;
    clrBack = ps->back_color;
  }
  uint32_t fore, back;
  if (!color_rgb(*ps, clrFore, fore) || !color_rgb(*ps, clrBack, back)) return FALSE;
  const RECTL& r = *rect;
  if (rect_empty(r)) return TRUE;
  LONG mix = (flags & DB_DESTINVERT) ? FM_INVERT : FM_OVERPAINT;
  uint32_t light = fore, dark = fore;
  if (flags & DB_RAISED) {
    light = 0xFFFFFF;
    dark = kDefaultPalette[CLR_DARKGRAY];
  } else if (flags & DB_DEPRESSED) {
    light = kDefaultPalette[CLR_DARKGRAY];
    dark = 0xFFFFFF;
  }
  if (flags & DB_INTERIOR)
    fill_ps(*ps, RECTL{r.xLeft + cx, r.yBottom + cy, r.xRight - cx, r.yTop - cy}, back, FM_OVERPAINT);
  if (cx == 0 && cy == 0) return TRUE;
  // Four disjoint strips (so that inverting touches each pel once); the
  // bottom and right sides own the top-right and bottom-left corners.
  fill_ps(*ps, RECTL{r.xLeft, r.yTop - cy, r.xRight - cx, r.yTop}, light, mix);
  fill_ps(*ps, RECTL{r.xLeft, r.yBottom + cy, r.xLeft + cx, r.yTop - cy}, light, mix);
  fill_ps(*ps, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + cy}, dark, mix);
  fill_ps(*ps, RECTL{r.xRight - cx, r.yBottom + cy, r.xRight, r.yTop}, dark, mix);
  return TRUE;
}

PL_EXTERN_C_END
