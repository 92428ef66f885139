// Inside the graphics layer: the objects behind HDC, HPS, HBITMAP and
// HPOINTER, and the calls the window manager and the controls use.
//
// Handles are 32-bit, tagged by kind in the top four bits, counted up from 1
// and never reused within the life of a process, so a stale or wrong-kind
// handle is refused instead of reaching another object.
#ifndef PL_GPI_INTERNAL_H
#define PL_GPI_INTERNAL_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "font.h"
#include "pl_gpi.h"
#include "region.h"
#include "surface.h"

namespace pl::gpi {

constexpr int32_t kMaxBitmapSide = 16384;

struct Bitmap {
  HBITMAP handle = 0;
  int32_t cx = 0, cy = 0;
  uint16_t bits = 24;  // 1 or 24
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Free> pels;  // cx * cy of 0x00RRGGBB, rows top-down
  HPS selected_in = 0;

  Surface surface() { return Surface{pels.get(), cx, cx, cy, bits == 1}; }
};

struct DeviceContext {
  HDC handle = 0;
  HPS ps = 0;  // the associated presentation space
};

enum class PsKind {
  memory,  // GpiCreatePS: draws on the bitmap selected into it
  window,  // WinGetPS / WinBeginPaint: draws on a window's top-level buffer
  screen,  // WinGetScreenPS: reads the display
};

// The 16 colours of the default logical colour table, index 0 to 15.
extern const std::array<uint32_t, 16> kDefaultPalette;

struct PresentationSpace {
  HPS handle = 0;
  PsKind kind = PsKind::memory;
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HWND hwnd = 0;  // window presentation spaces

  // Where drawing lands: the surface, the clipping region in surface
  // coordinates, and where the presentation space's (0, 0) lies on it.
  Surface surface;
  Region clip;
  POINTL origin{0, 0};
  // Window presentation spaces: called before each operation so that the
  // surface follows a buffer that was reallocated; and with each drawn
  // rectangle (surface coordinates) so that it can be presented.
  std::function<void(PresentationSpace&)> refresh;
  std::function<void(const RECTL&)> damaged;

  // Attributes.
  LONG color = CLR_DEFAULT;
  LONG back_color = CLR_BACKGROUND;
  LONG mix = FM_OVERPAINT;
  LONG back_mix = BM_LEAVEALONE;
  bool rgb_mode = false;
  std::array<uint32_t, 16> palette = kDefaultPalette;
  POINTL pos{0, 0};
  const Font* font = nullptr;  // null: the system font
};

// Handle tables. Lookups give null for a bad handle. The layer is driven
// from the thread of the message queue; the tables are still guarded so
// that a stray call from another thread cannot corrupt them.
PresentationSpace* ps_get(HPS hps);
Bitmap* bitmap_get(HBITMAP hbm);
HPS ps_new(PsKind kind);  // a presentation space with default attributes
void ps_free(HPS hps);

// Resolves a colour argument in the presentation space's mode to RGB;
// false for a value that is no colour.
bool color_rgb(const PresentationSpace& ps, LONG color, uint32_t& rgb);
// The default table's RGB of an index (CLR_* values), false when none.
bool index_rgb(LONG index, uint32_t& rgb);

// A presentation parameter's colour (PP_*COLOR: RGB, PP_*COLORINDEX: an
// index of the default table) from its 4-byte value.
bool presparam_rgb(ULONG id, const void* value, ULONG cb, uint32_t& rgb);

const Font* ps_font(const PresentationSpace& ps);
// Selects a font by name ("10.System Monospaced"); false leaves the font.
bool ps_set_font(HPS hps, const char* name);
void ps_set_font(HPS hps, const Font* font);

// Prepares a presentation space for drawing: refreshes a window's surface.
// False for a screen presentation space (read-only) or a bad handle.
PresentationSpace* ps_for_drawing(HPS hps);
// Reports a drawn rectangle (presentation space coordinates).
void ps_damaged(PresentationSpace& ps, const RECTL& r);

// Window presentation spaces, made and given back by the painting code.
HPS window_ps_new(HWND hwnd, std::function<void(PresentationSpace&)> refresh,
                  std::function<void(const RECTL&)> damaged);
// Hooks the painting code installs: WinGetPS / WinReleasePS of window
// presentation spaces, and what happens when the visible regions unlock.
struct WindowHooks {
  HPS (*get_ps)(HWND hwnd) = nullptr;
  bool (*release_ps)(HPS hps) = nullptr;
  void (*vis_unlocked)() = nullptr;
};
void set_window_hooks(const WindowHooks& hooks);
bool vis_locked();

// Pointers and icons from an image, `cx` x `cy` pels, rows top-down: a pel
// on the surface becomes (surface AND m) XOR pels[i], where m is all ones
// where mask[i] is not 0 and zero where it is 0. So mask 0 shows the pel's
// colour, mask 1 with a black pel leaves the surface as it is, mask 1 with a
// white pel inverts it (the resources' pointer images use the same rule).
// `pels` null means all black, `mask` null all 0. The hot spot counts from
// the lower left pel. NULLHANDLE for sizes outside 1..1024.
PLINTERNAL HPOINTER pointer_create(int32_t cx, int32_t cy, const uint32_t* pels, const uint8_t* mask,
                                   int32_t hot_x, int32_t hot_y);
// The size and hot spot of a pointer; false for a bad handle.
PLINTERNAL bool pointer_info(HPOINTER hptr, int32_t* cx, int32_t* cy, int32_t* hot_x, int32_t* hot_y);

}  // namespace pl::gpi

#endif
