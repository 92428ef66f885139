// Fonts: FreeType faces found by fontconfig, rendered without anti-aliasing
// so that every pel of a text is exactly black or exactly the text colour,
// and the same on every run.
//
// A font is named as presentation parameters name it, "<points>.<face>",
// optionally followed by ".Bold" and/or ".Italic": "10.System Monospaced",
// "8.Helv.Bold". Face names of the system's vocabulary map to DejaVu faces
// (table in font.cpp); any other face name is asked from fontconfig.
//
// Sizes: the resolution is fixed at kDpi (96) pels per inch each way, so a
// font of p points is round(p * 96 / 72) pels to the em.
//
// Fonts are made once and live as long as the process; the pointers the
// calls give stay valid.
#ifndef PL_GPI_FONT_H
#define PL_GPI_FONT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pl_gpi.h"
#include "surface.h"

namespace pl::gpi {

constexpr int kDpi = 96;
constexpr int kSystemFontPoints = 10;
// The system font: controls, dialogs and every presentation space start
// with it; dialog units derive from it.
constexpr const char* kSystemFontName = "10.System Proportional";
constexpr int32_t kMaxFontPoints = 400;

struct Glyph {
  int32_t left = 0;  // from the pen position to the bitmap's left column
  int32_t top = 0;   // from the base line up to the bitmap's top edge
  int32_t w = 0, h = 0;
  int32_t advance = 0;        // pen movement, whole pels
  std::vector<uint8_t> bits;  // w * h, rows top-down, 1 = ink
};

class Font {
 public:
  const std::string& name() const { return name_; }      // canonical "<points>.<face>[...]"
  const std::string& face() const { return face_; }      // the face as named
  const std::string& family() const { return family_; }  // the typeface found
  int32_t points() const { return points_; }

  int32_t ascender() const { return ascender_; }                  // pels above the base line
  int32_t descender() const { return descender_; }                // pels below, positive
  int32_t line_height() const { return ascender_ + descender_; }  // lMaxBaselineExt
  int32_t em() const { return em_; }
  int32_t external_leading() const { return external_leading_; }
  int32_t ave_char_width() const { return ave_width_; }
  int32_t max_char_inc() const { return max_inc_; }
  bool fixed_pitch() const { return fixed_; }

  const Glyph& glyph(uint8_t ch) const { return glyphs_[ch]; }
  int32_t advance(uint8_t ch) const { return glyphs_[ch].advance; }
  int32_t text_width(const char* text, int32_t n) const;

  // Draws the characters with the left end of their base line at (x, y)
  // (surface coordinates); returns the pen position behind the last one.
  int32_t draw(Canvas& c, int32_t x, int32_t y, const char* text, int32_t n, uint32_t rgb, long mix,
               bool halftone) const;
  // Underscore and strikeout lines under / through [x0, x1) at base line y.
  void underline(Canvas& c, int32_t x0, int32_t x1, int32_t y, uint32_t rgb, long mix) const;
  void strikeout(Canvas& c, int32_t x0, int32_t x1, int32_t y, uint32_t rgb, long mix) const;

  void metrics(FONTMETRICS& fm) const;

 private:
  friend const Font* font_find(const char* name);
  Font() = default;

  std::string name_, face_, family_;
  int32_t points_ = 0;
  bool bold_ = false, italic_ = false;
  int32_t ascender_ = 0, descender_ = 0, em_ = 0, external_leading_ = 0;
  int32_t ave_width_ = 0, max_inc_ = 0, x_height_ = 0, lower_ascent_ = 0, lower_descent_ = 0;
  int32_t underscore_size_ = 1, underscore_pos_ = 1, strikeout_size_ = 1, strikeout_pos_ = 0;
  bool fixed_ = false;
  std::array<Glyph, 256> glyphs_;
};

// The font of that name, or null when the name is not "<points>.<face>..."
// with 1 <= points <= kMaxFontPoints or no face at all can be loaded. An
// unknown face is matched by fontconfig, so any well-formed name gives a
// font on a system with fonts.
const Font* font_find(const char* name);
// The system font (never null while DejaVu Sans, or any font, is installed).
const Font* font_system();

}  // namespace pl::gpi

#endif
