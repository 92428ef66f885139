// Shared by the standard controls: where a control keeps its state, how it
// tells its owner, its colours, and the drawing every control needs (3-D
// edges, the focus indicator, text with a mnemonic).
//
// Controls run on the thread of their message queue only, so their state
// needs no lock. Drawing uses a presentation space in RGB mode.
#ifndef PL_CONTROLS_INTERNAL_H
#define PL_CONTROLS_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "pl_ctl.h"
#include "pl_gpi.h"
#include "pl_win.h"
#include "window_words.h"

namespace pl::gpi {
class Font;
}

namespace pl::ctl {

// Colours (0x00RRGGBB) of the controls' look.
constexpr uint32_t kFace = 0xCCCCCC;        // button faces and dialog ground (palette pale grey)
constexpr uint32_t kLight = 0xFFFFFF;       // lit edges
constexpr uint32_t kShadow = 0x808080;      // shaded edges
constexpr uint32_t kDarkShadow = 0x404040;  // outer shaded edge
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kDisabledText = 0x808080;
constexpr uint32_t kFieldGround = 0xFFFFFF;   // entry fields and lists
constexpr uint32_t kSelectGround = 0x000080;  // selected items
constexpr uint32_t kSelectText = 0xFFFFFF;

// A colour presentation parameter of the window (RGB form first, then the
// index form), or of its ancestors when `inherit`; `fallback` when none.
uint32_t pres_colour(HWND hwnd, ULONG rgb_id, ULONG index_id, uint32_t fallback, bool inherit);
// The ground a control that has none of its own stands on: its parents'
// background parameter, else the pale grey face.
inline uint32_t ground_of(HWND hwnd) {
  return pres_colour(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, kFace, true);
}

// Sends WM_CONTROL (mp1 = id, code) to the control's owner; 0 when it has
// no owner.
MRESULT notify(HWND hwnd, USHORT code, MPARAM mp2);
USHORT id_of(HWND hwnd);
std::string text_of(HWND hwnd);
bool enabled(HWND hwnd);
void redraw(HWND hwnd);  // invalidates the whole window

// The siblings of a window (its parent's children) in dialog order, the
// order a dialog's template lists them: front to back.
std::vector<HWND> siblings(HWND hwnd);
// The group of a window: from the nearest WS_GROUP sibling at or before it
// up to (not including) the next WS_GROUP sibling.
std::vector<HWND> group_of(HWND hwnd);

// True when `text` marks `c` as its mnemonic ("~c", case ignored).
bool mnemonic_matches(const std::string& text, unsigned char c);

// Parameters of WM_CHAR.
struct Key {
  USHORT flags;
  USHORT ch;
  USHORT vk;
  bool up() const { return flags & KC_KEYUP; }
  bool is_vk(USHORT v) const { return (flags & KC_VIRTUALKEY) && vk == v; }
  bool is_char() const { return (flags & KC_CHAR) && ch >= 0x20 && ch != 0x7F; }
  bool shift() const { return flags & KC_SHIFT; }
  bool ctrl() const { return flags & KC_CTRL; }
  bool alt() const { return flags & KC_ALT; }
};
inline Key key_of(MPARAM mp1, MPARAM mp2) {
  return Key{SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)};
}
inline POINTL point_of(MPARAM mp1) { return POINTL{SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))}; }

// WinBeginPaint / WinEndPaint around a presentation space in RGB mode.
class Painter {
 public:
  explicit Painter(HWND hwnd);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  HPS hps() const { return hps_; }
  const RECTL& bounds() const { return bounds_; }  // the whole window
  explicit operator bool() const { return hps_ != 0; }

 private:
  HPS hps_ = 0;
  RECTL bounds_{};
};

// Drawing helpers; rectangles are right/top exclusive.
void fill(HPS hps, const RECTL& r, uint32_t rgb);
// A one-pel frame just inside r: top and left in `tl`, bottom and right in `br`.
void edge(HPS hps, const RECTL& r, uint32_t tl, uint32_t br);
// Two-pel 3-D borders: raised (buttons) and sunken (fields, lists).
void raised(HPS hps, const RECTL& r);
void sunken(HPS hps, const RECTL& r);
// A dotted rectangle just inside r, the keyboard focus indicator.
void focus_rect(HPS hps, const RECTL& r);
inline RECTL inset(const RECTL& r, LONG dx, LONG dy) {
  return RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight - dx, r.yTop - dy};
}
// One line of text in r with WinDrawText flags, in the colour given.
void text(HPS hps, const std::string& s, const RECTL& r, uint32_t rgb, USHORT flags);
// The same for a disabled control: grey, with a light shadow below right
// (etched), so that it stays legible.
void etched_text(HPS hps, const std::string& s, const RECTL& r, USHORT flags);
// Enabled: text() in `rgb`; disabled: etched_text().
inline void control_text(HPS hps, const std::string& s, const RECTL& r, uint32_t rgb, USHORT flags, bool on) {
  if (on)
    text(hps, s, r, rgb, flags);
  else
    etched_text(hps, s, r, flags);
}
// Width of the first n characters in the presentation space's font.
LONG text_width(HPS hps, const char* s, LONG n);
FONTMETRICS metrics(HPS hps);
// The line height of the window's font (what WinGetPS gives it).
LONG line_height(HWND hwnd);

// The font a window's presentation spaces get (its PP_FONTNAMESIZE or an
// ancestor's, else the system font), for measuring without a presentation
// space.
const gpi::Font* window_font(HWND hwnd);

// A list box that is a combo box's list tells its owner with this code when
// the user let go of an item with the pointer.
constexpr USHORT kLnPicked = 0x7F01;

// Class registration of each control file.
void register_buttons(HAB hab);
void register_statics(HAB hab);
void register_entryfields(HAB hab);
void register_listboxes(HAB hab);
void register_comboboxes(HAB hab);
void register_scrollbars(HAB hab);

}  // namespace pl::ctl

#endif
