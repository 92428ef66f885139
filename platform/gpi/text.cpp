// Text: strings at a point, font metrics, text boxes and WinDrawText.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpi_internal.h"

using namespace pl::gpi;

namespace {

int32_t floor_div2(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

bool draw_string(PresentationSpace& ps, POINTL at, LONG count, const char* text) {
  const Font* f = ps_font(ps);
  uint32_t fore, back;
  if (!f || !color_rgb(ps, ps.color, fore) || !color_rgb(ps, ps.back_color, back)) return false;
  int32_t w = f->text_width(text, count);
  RECTL box{at.x, at.y - f->descender(), at.x + w, at.y + f->ascender()};
  Canvas c(ps.surface, ps.clip);
  int32_t x = at.x + ps.origin.x, y = at.y + ps.origin.y;
  if (ps.back_mix == BM_OVERPAINT) c.fill(rect_offset(box, ps.origin.x, ps.origin.y), back, FM_OVERPAINT);
  f->draw(c, x, y, text, count, fore, ps.mix, false);
  ps_damaged(ps, box);
  ps.pos = POINTL{at.x + w, at.y};
  return true;
}

// One line of WinDrawText's input, worked out before anything is drawn.
struct Line {
  std::string shown;      // the characters to draw (mnemonic marks removed)
  int32_t mnemonic = -1;  // index in `shown` of the underlined character
  LONG consumed = 0;      // input characters the call accounts for
};

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

Line layout_line(const Font& f, const char* text, LONG n, USHORT flags, int32_t width) {
  Line line;
  // The characters of the line up to its end, with their input positions.
  std::vector<LONG> src;  // input index of each shown character
  LONG i = 0;
  while (i < n && !is_line_end(text[i])) {
    if ((flags & DT_MNEMONIC) && text[i] == '~') {
      if (i + 1 < n && text[i + 1] == '~') {
        line.shown.push_back('~');
        src.push_back(i);
        i += 2;
        continue;
      }
      if (line.mnemonic < 0 && i + 1 < n && !is_line_end(text[i + 1]))
        line.mnemonic = int32_t(line.shown.size());
      ++i;
      continue;
    }
    line.shown.push_back(text[i]);
    src.push_back(i);
    ++i;
  }
  LONG end = i;  // the line end, or n
  LONG after_end = end;
  if (end < n) {
    after_end = end + 1;
    if (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') after_end = end + 2;
  }

  if (!(flags & DT_WORDBREAK) || f.text_width(line.shown.data(), int32_t(line.shown.size())) <= width) {
    line.consumed = after_end;
    if (flags & DT_WORDBREAK)
      while (!line.shown.empty() && line.shown.back() == ' ') line.shown.pop_back();
    return line;
  }

  // Word break: the longest run of whole words that fits.
  size_t fit_words = 0;  // shown characters up to the end of the last fitting word
  int32_t w = 0;
  size_t k = 0;
  size_t fit_chars = 0;  // shown characters that fit at all
  for (; k < line.shown.size(); ++k) {
    w += f.advance(static_cast<uint8_t>(line.shown[k]));
    if (w > width) break;
    fit_chars = k + 1;
    bool word_ends = line.shown[k] != ' ' && (k + 1 == line.shown.size() || line.shown[k + 1] == ' ');
    if (word_ends) fit_words = k + 1;
  }
  size_t cut = fit_words ? fit_words : std::max<size_t>(fit_chars, 1);
  // Consume the blanks behind the cut so that the next line starts with a word.
  size_t next = cut;
  while (next < line.shown.size() && line.shown[next] == ' ') ++next;
  line.consumed = next < line.shown.size() ? src[next] : after_end;
  line.shown.resize(cut);
  if (line.mnemonic >= int32_t(cut)) line.mnemonic = -1;
  return line;
}

}  // namespace

PL_EXTERN_C_BEGIN

PLAPI LONG GpiCharStringAt(HPS hps, PPOINTL ptl, LONG count, PCH text) {
  PresentationSpace* ps = ps_for_drawing(hps);
  if (!ps || !ptl || count < 0 || (count > 0 && !text)) return GPI_ERROR;
  return draw_string(*ps, *ptl, count, text) ? GPI_OK : GPI_ERROR;
}

PLAPI LONG GpiCharString(HPS hps, LONG count, PCH text) {
  PresentationSpace* ps = ps_for_drawing(hps);
  if (!ps || count < 0 || (count > 0 && !text)) return GPI_ERROR;
  return draw_string(*ps, ps->pos, count, text) ? GPI_OK : GPI_ERROR;
}

PLAPI BOOL GpiSetFontNameSize(HPS hps, PCSZ name) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps) return FALSE;
  const Font* f = name ? font_find(name) : font_system();
  if (!f) return FALSE;
  ps->font = f;
  return TRUE;
}

PLAPI BOOL GpiQueryFontMetrics(HPS hps, LONG cb, PFONTMETRICS metrics) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !metrics || cb <= 0) return FALSE;
  const Font* f = ps_font(*ps);
  if (!f) return FALSE;
  FONTMETRICS fm;
  f->metrics(fm);
  std::memcpy(metrics, &fm, size_t(std::min<LONG>(cb, LONG(sizeof fm))));
  return TRUE;
}

PLAPI BOOL GpiQueryTextBox(HPS hps, LONG cch, PCH text, LONG count, PPOINTL points) {
  PresentationSpace* ps = ps_get(hps);
  if (!ps || !points || cch < 0 || (cch > 0 && !text) || count < 1) return FALSE;
  const Font* f = ps_font(*ps);
  if (!f) return FALSE;
  int32_t w = f->text_width(text, cch);
  const POINTL box[TXTBOX_COUNT] = {
      {0, f->ascender()}, {0, -f->descender()}, {w, f->ascender()}, {w, -f->descender()}, {w, 0}};
  for (LONG i = 0; i < count && i < TXTBOX_COUNT; ++i) points[i] = box[i];
  return TRUE;
}

PLAPI LONG WinDrawText(HPS hps, LONG cch, PCH text, PRECTL rect, LONG clrFore, LONG clrBack, USHORT flags) {
  bool query = flags & DT_QUERYEXTENT;
  PresentationSpace* ps = query ? ps_get(hps) : ps_for_drawing(hps);
  if (!ps || !rect || cch < -1 || (cch != 0 && !text)) return 0;
  LONG n = cch == -1 ? LONG(std::strlen(text)) : cch;
  const Font* f = ps_font(*ps);
  if (!f) return 0;
  if (flags & DT_TEXTATTRS) {
    clrFore = ps->color;
    clrBack = ps->back_color;
  }
  uint32_t fore, back;
  if (!color_rgb(*ps, clrFore, fore) || !color_rgb(*ps, clrBack, back)) return 0;

  RECTL r = *rect;
  Line line = layout_line(*f, text, n, flags, r.xRight - r.xLeft);
  int32_t w = f->text_width(line.shown.data(), int32_t(line.shown.size()));

  int32_t x = r.xLeft;
  if (flags & DT_CENTER)
    x = r.xLeft + floor_div2(r.xRight - r.xLeft - w);
  else if (flags & DT_RIGHT)
    x = r.xRight - w;
  int32_t base;
  if (flags & DT_BOTTOM)
    base = r.yBottom + f->descender();
  else if (flags & DT_VCENTER)
    base = r.yBottom + floor_div2(r.yTop - r.yBottom - f->line_height()) + f->descender();
  else
    base = r.yTop - f->ascender() - ((flags & DT_EXTERNALLEADING) ? f->external_leading() : 0);

  RECTL box{x, base - f->descender(), x + w, base + f->ascender()};
  if (query) {
    *rect = box;
    return line.consumed;
  }

  // Everything is clipped to the rectangle as well as to the surface.
  Region clip = ps->clip;
  clip.intersect(rect_offset(r, ps->origin.x, ps->origin.y));
  Canvas c(ps->surface, clip);
  LONG ox = ps->origin.x, oy = ps->origin.y;
  if (flags & DT_ERASERECT)
    c.fill(rect_offset(r, ox, oy), back, FM_OVERPAINT);
  else if (ps->back_mix == BM_OVERPAINT)
    c.fill(rect_offset(box, ox, oy), back, FM_OVERPAINT);

  bool halftone = flags & DT_HALFTONE;
  f->draw(c, x + ox, base + oy, line.shown.data(), int32_t(line.shown.size()), fore, ps->mix, halftone);
  if (flags & DT_UNDERSCORE) f->underline(c, x + ox, x + ox + w, base + oy, fore, ps->mix);
  if (flags & DT_STRIKEOUT) f->strikeout(c, x + ox, x + ox + w, base + oy, fore, ps->mix);
  if (line.mnemonic >= 0) {
    int32_t ux = x + f->text_width(line.shown.data(), line.mnemonic);
    int32_t uw = f->advance(static_cast<uint8_t>(line.shown[size_t(line.mnemonic)]));
    f->underline(c, ux + ox, ux + ox + uw, base + oy, fore, ps->mix);
  }
  // Everything drawn lies inside the rectangle.
  ps_damaged(*ps, r);
  return line.consumed;
}

PL_EXTERN_C_END
