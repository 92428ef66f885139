#include "font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace pl::gpi {
namespace {

// The faces the system names, and the typefaces that stand for them.
struct FaceAlias {
  const char* face;
  const char* family;
};
constexpr FaceAlias kFaceAliases[] = {
    {"System Proportional", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"Helv", "DejaVu Sans"},
    {"Helvetica", "DejaVu Sans"},
    {"System Monospaced", "DejaVu Sans Mono"},
    {"System VIO", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"Tms Rmn", "DejaVu Serif"},
    {"Times New Roman", "DejaVu Serif"},
};

bool same_text_nocase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Library {
  std::mutex mu;
  FT_Library ft = nullptr;
  bool fc_ready = false;
  // Fonts live for the process; the map keeps them reachable.
  std::map<std::string, std::unique_ptr<Font>> fonts;
};

Library& lib() {
  static Library* l = new Library;  // never destroyed: fonts outlive static destructors
  return *l;
}

struct ParsedName {
  int32_t points = 0;
  std::string face;
  bool bold = false, italic = false;
};

bool parse_name(const char* name, ParsedName& out) {
  if (!name) return false;
  const char* p = name;
  int32_t pts = 0;
  while (*p >= '0' && *p <= '9') {
    pts = pts * 10 + (*p - '0');
    if (pts > kMaxFontPoints) return false;
    ++p;
  }
  if (p == name || *p != '.' || pts < 1) return false;
  std::string rest(p + 1);
  // Trailing attribute words, in any order.
  for (;;) {
    size_t dot = rest.rfind('.');
    if (dot == std::string::npos) break;
    std::string word = rest.substr(dot + 1);
    if (same_text_nocase(word, "Bold"))
      out.bold = true;
    else if (same_text_nocase(word, "Italic"))
      out.italic = true;
    else
      break;
    rest.erase(dot);
  }
  if (rest.empty()) return false;
  out.points = pts;
  out.face = rest;
  return true;
}

// The file of the typeface for a family, as fontconfig matches it.
bool match_file(Library& l, const std::string& family, bool bold, bool italic, std::string& file,
                int& index) {
  if (!l.fc_ready) {
    if (!FcInit()) return false;
    l.fc_ready = true;
  }
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* f = nullptr;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f;
  if (ok) {
    file = reinterpret_cast<const char*>(f);
    if (FcPatternGetInteger(m, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(m);
  return ok;
}

int32_t px_ceil(FT_Pos v) { return int32_t((v + 63) >> 6); }
int32_t px_round(FT_Pos v) { return int32_t((v + 32) >> 6); }

}  // namespace

int32_t Font::text_width(const char* text, int32_t n) const {
  int32_t w = 0;
  for (int32_t i = 0; i < n; ++i) w += glyphs_[static_cast<uint8_t>(text[i])].advance;
  return w;
}

int32_t Font::draw(Canvas& c, int32_t x, int32_t y, const char* text, int32_t n, uint32_t rgb, long mix,
                   bool halftone) const {
  for (int32_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs_[static_cast<uint8_t>(text[i])];
    if (g.w > 0 && g.h > 0)
      c.mask(x + g.left, y + g.top - g.h, g.bits.data(), g.w, g.w, g.h, rgb, mix, halftone);
    x += g.advance;
  }
  return x;
}

void Font::underline(Canvas& c, int32_t x0, int32_t x1, int32_t y, uint32_t rgb, long mix) const {
  int32_t top = y - underscore_pos_;
  c.fill(RECTL{x0, top - underscore_size_ + 1, x1, top + 1}, rgb, mix);
}

void Font::strikeout(Canvas& c, int32_t x0, int32_t x1, int32_t y, uint32_t rgb, long mix) const {
  int32_t bottom = y + strikeout_pos_;
  c.fill(RECTL{x0, bottom, x1, bottom + strikeout_size_}, rgb, mix);
}

void Font::metrics(FONTMETRICS& fm) const {
  std::memset(&fm, 0, sizeof fm);
  std::snprintf(fm.szFamilyname, FACESIZE, "%s", family_.c_str());
  std::snprintf(fm.szFacename, FACESIZE, "%s", face_.c_str());
  fm.lEmHeight = em_;
  fm.lXHeight = x_height_;
  fm.lMaxAscender = ascender_;
  fm.lMaxDescender = descender_;
  fm.lLowerCaseAscent = lower_ascent_;
  fm.lLowerCaseDescent = lower_descent_;
  fm.lInternalLeading = line_height() - em_;
  fm.lExternalLeading = external_leading_;
  fm.lAveCharWidth = ave_width_;
  fm.lMaxCharInc = max_inc_;
  fm.lEmInc = em_;
  fm.lMaxBaselineExt = line_height();
  fm.sXDeviceRes = kDpi;
  fm.sYDeviceRes = kDpi;
  fm.sFirstChar = 0x20;
  fm.sLastChar = 0xFF;
  fm.sDefaultChar = '?';
  fm.sBreakChar = ' ';
  fm.sNominalPointSize = SHORT(points_ * 10);
  fm.usWeightClass = bold_ ? 7 : 5;
  fm.fsType = fixed_ ? FM_TYPE_FIXED : 0;
  fm.usCodePage = 819;
  fm.lUnderscoreSize = underscore_size_;
  fm.lUnderscorePosition = underscore_pos_;
  fm.lStrikeoutSize = strikeout_size_;
  fm.lStrikeoutPosition = strikeout_pos_;
}

const Font* font_find(const char* name) {
  ParsedName pn;
  if (!parse_name(name, pn)) return nullptr;
  Library& l = lib();
  std::lock_guard<std::mutex> lock(l.mu);

  std::string key =
      std::to_string(pn.points) + "." + pn.face + (pn.bold ? ".Bold" : "") + (pn.italic ? ".Italic" : "");
  auto it = l.fonts.find(key);
  if (it != l.fonts.end()) return it->second.get();

  std::string family = pn.face;
  for (const FaceAlias& a : kFaceAliases)
    if (same_text_nocase(pn.face, a.face)) family = a.family;

  if (!l.ft && FT_Init_FreeType(&l.ft) != 0) {
    l.ft = nullptr;
    return nullptr;
  }
  std::string file;
  int index = 0;
  if (!match_file(l, family, pn.bold, pn.italic, file, index)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(l.ft, file.c_str(), index, &face) != 0) return nullptr;

  std::unique_ptr<Font> f(new Font);
  f->name_ = key;
  f->face_ = pn.face;
  f->family_ = face->family_name ? face->family_name : family;
  f->points_ = pn.points;
  f->bold_ = pn.bold;
  f->italic_ = pn.italic;
  int32_t px = (pn.points * kDpi + 36) / 72;
  if (px < 1) px = 1;
  bool ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
  if (ok) {
    const FT_Size_Metrics& sm = face->size->metrics;
    f->em_ = px;
    f->ascender_ = px_ceil(sm.ascender);
    f->descender_ = px_ceil(-sm.descender);
    int32_t gap = px_round(sm.height) - f->ascender_ - f->descender_;
    f->external_leading_ = gap > 0 ? gap : 0;
    f->fixed_ = FT_IS_FIXED_WIDTH(face);
    if (FT_IS_SCALABLE(face)) {
      FT_Fixed ys = sm.y_scale;
      int32_t pos = px_round(-FT_MulFix(face->underline_position, ys));
      int32_t thick = px_round(FT_MulFix(face->underline_thickness, ys));
      f->underscore_pos_ = pos > 0 ? pos : 1;
      f->underscore_size_ = thick > 0 ? thick : 1;
      f->strikeout_size_ = f->underscore_size_;
    }

    int32_t max_inc = 0;
    for (int ch = 0; ch < 256; ++ch) {
      Glyph& g = f->glyphs_[ch];
      // Latin-1 bytes are their own code points.
      if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        continue;
      FT_GlyphSlot s = face->glyph;
      if (s->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(s, FT_RENDER_MODE_MONO) != 0) continue;
      g.advance = px_round(s->advance.x);
      if (g.advance > max_inc) max_inc = g.advance;
      const FT_Bitmap& bm = s->bitmap;
      if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.width == 0 || bm.rows == 0) continue;
      g.left = s->bitmap_left;
      g.top = s->bitmap_top;
      g.w = int32_t(bm.width);
      g.h = int32_t(bm.rows);
      g.bits.assign(size_t(g.w) * size_t(g.h), 0);
      for (int32_t r = 0; r < g.h; ++r) {
        const unsigned char* src = bm.buffer + r * bm.pitch;
        for (int32_t c = 0; c < g.w; ++c) g.bits[size_t(r) * g.w + c] = (src[c >> 3] >> (7 - (c & 7))) & 1;
      }
    }
    f->max_inc_ = max_inc;
    // The average width: the mean advance of the 52 Latin letters, rounded.
    int32_t sum = 0;
    for (int ch = 'a'; ch <= 'z'; ++ch) sum += f->glyphs_[ch].advance + f->glyphs_[ch - 'a' + 'A'].advance;
    f->ave_width_ = (sum + 26) / 52;
    const Glyph& x = f->glyphs_['x'];
    f->x_height_ = x.top;
    f->lower_ascent_ = f->glyphs_['d'].top;
    const Glyph& p = f->glyphs_['p'];
    f->lower_descent_ = p.h - p.top;
    f->strikeout_pos_ = f->x_height_ / 2;
  }
  FT_Done_Face(face);
  if (!ok) return nullptr;
  const Font* result = f.get();
  l.fonts.emplace(key, std::move(f));
  return result;
}

const Font* font_system() {
  static const Font* sys = font_find(kSystemFontName);
  return sys;
}

}  // namespace pl::gpi
