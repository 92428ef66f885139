#include "x11_keys.h"

#include <X11/keysym.h>

#include "pl_keys.h"
#include "x11_internal.h"

namespace pl::x11 {
namespace {

constexpr unsigned kKeycodeOffset = 8;
constexpr uint16_t kLastBlockScan = 0x58;  // F12: last key of the main block and keypad
constexpr uint16_t kLastTableScan = SC_DELETE;

// The keys outside the main block and the keypad, by evdev keycode.
struct ExtKey {
  uint16_t scan;
  unsigned keycode;
};
constexpr ExtKey kExtKeys[] = {
    {SC_PADENTER, 104}, {SC_RCTRL, 105},    {SC_PADSLASH, 106}, {SC_PRINTSCRN, 107},
    {SC_RALT, 108},     {SC_PAUSE, 127},    {SC_HOME, 110},     {SC_UP, 111},
    {SC_PAGEUP, 112},   {SC_LEFT, 113},     {SC_RIGHT, 114},    {SC_END, 115},
    {SC_DOWN, 116},     {SC_PAGEDOWN, 117}, {SC_INSERT, 118},   {SC_DELETE, 119},
};

const ExtKey* ext_by_keycode(unsigned kc) {
  for (const ExtKey& e : kExtKeys)
    if (e.keycode == kc) return &e;
  return nullptr;
}

// Virtual keys by key symbol; a range maps its symbols in order.
struct VkRange {
  KeySym first, last;
  uint16_t vk;
};
constexpr VkRange kVirtualKeys[] = {
    {XK_BackSpace, XK_BackSpace, VK_BACKSPACE},
    {XK_Tab, XK_Tab, VK_TAB},
    {XK_KP_Tab, XK_KP_Tab, VK_TAB},
    {XK_ISO_Left_Tab, XK_ISO_Left_Tab, VK_BACKTAB},
    {XK_Return, XK_Return, VK_NEWLINE},
    {XK_KP_Enter, XK_KP_Enter, VK_ENTER},
    {XK_Shift_L, XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, XK_Shift_R, VK_SHIFT},
    {XK_Control_L, XK_Control_L, VK_CTRL},
    {XK_Control_R, XK_Control_R, VK_CTRL},
    {XK_Alt_L, XK_Alt_L, VK_ALT},
    {XK_Meta_L, XK_Meta_L, VK_ALT},
    {XK_Alt_R, XK_Alt_R, VK_ALTGRAF},
    {XK_Meta_R, XK_Meta_R, VK_ALTGRAF},
    {XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, VK_ALTGRAF},
    {XK_Mode_switch, XK_Mode_switch, VK_ALTGRAF},
    {XK_Pause, XK_Pause, VK_PAUSE},
    {XK_Break, XK_Break, VK_BREAK},
    {XK_Caps_Lock, XK_Caps_Lock, VK_CAPSLOCK},
    {XK_Escape, XK_Escape, VK_ESC},
    {XK_space, XK_space, VK_SPACE},
    {XK_KP_Space, XK_KP_Space, VK_SPACE},
    {XK_Prior, XK_Prior, VK_PAGEUP},
    {XK_KP_Prior, XK_KP_Prior, VK_PAGEUP},
    {XK_Next, XK_Next, VK_PAGEDOWN},
    {XK_KP_Next, XK_KP_Next, VK_PAGEDOWN},
    {XK_End, XK_End, VK_END},
    {XK_KP_End, XK_KP_End, VK_END},
    {XK_Home, XK_Home, VK_HOME},
    {XK_KP_Home, XK_KP_Home, VK_HOME},
    {XK_Left, XK_Left, VK_LEFT},
    {XK_Up, XK_Up, VK_UP},
    {XK_Right, XK_Right, VK_RIGHT},
    {XK_Down, XK_Down, VK_DOWN},
    {XK_KP_Left, XK_KP_Left, VK_LEFT},
    {XK_KP_Up, XK_KP_Up, VK_UP},
    {XK_KP_Right, XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, XK_KP_Down, VK_DOWN},
    {XK_Print, XK_Print, VK_PRINTSCRN},
    {XK_Sys_Req, XK_Sys_Req, VK_SYSRQ},
    {XK_Insert, XK_Insert, VK_INSERT},
    {XK_KP_Insert, XK_KP_Insert, VK_INSERT},
    {XK_Delete, XK_Delete, VK_DELETE},
    {XK_KP_Delete, XK_KP_Delete, VK_DELETE},
    {XK_Scroll_Lock, XK_Scroll_Lock, VK_SCRLLOCK},
    {XK_Num_Lock, XK_Num_Lock, VK_NUMLOCK},
    {XK_F1, XK_F24, VK_F1},
};

// Key symbols whose X character is an artefact of X, not a character the
// layer reports: Delete gives DEL (0x7F) on X but only a virtual key here.
constexpr KeySym kNoCharacter[] = {XK_Delete, XK_KP_Delete};

uint16_t character_of(KeySym ks, const char* text, int n) {
  for (KeySym k : kNoCharacter)
    if (k == ks) return 0;
  if (n == 1) return uint16_t(static_cast<unsigned char>(text[0]));
  // Key symbols that name a Unicode character directly.
  if ((ks & 0xFF000000ul) == 0x01000000ul && (ks & 0x00FFFFFFul) <= 0xFFFF) return uint16_t(ks & 0xFFFF);
  return 0;
}

}  // namespace

uint16_t scan_from_keycode(unsigned kc) {
  if (kc > 255) return 0;
  if (kc >= kKeycodeOffset + 1 && kc <= kKeycodeOffset + kLastBlockScan) return uint16_t(kc - kKeycodeOffset);
  if (const ExtKey* e = ext_by_keycode(kc)) return e->scan;
  if (kc >= kKeycodeOffset + kLastTableScan + 1) return uint16_t(kc - kKeycodeOffset);
  return 0;
}

unsigned keycode_from_scan(uint16_t scan) {
  if (scan >= 1 && scan <= kLastBlockScan) return scan + kKeycodeOffset;
  if (scan > kLastBlockScan && scan <= kLastTableScan) {
    for (const ExtKey& e : kExtKeys)
      if (e.scan == scan) return e.keycode;
    return 0;
  }
  if (scan > kLastTableScan && scan + kKeycodeOffset <= 255) {
    unsigned kc = scan + kKeycodeOffset;
    return ext_by_keycode(kc) ? 0 : kc;  // that keycode has a table scan code
  }
  return 0;
}

uint16_t vk_from_keysym(KeySym ks) {
  for (const VkRange& r : kVirtualKeys)
    if (ks >= r.first && ks <= r.last) return uint16_t(r.vk + (ks - r.first));
  return 0;
}

backend::RawKey make_raw_key(unsigned keycode, unsigned state, bool down, uint32_t time_ms) {
  backend::RawKey k{};
  k.scan = scan_from_keycode(keycode);
  k.down = down;
  k.time_ms = time_ms;
  // The character comes from the keyboard layout in the shift, lock and
  // group state of the event. Control is left out: the layer reports a
  // Control combination as its plain character with the Ctrl flag, not as
  // an ASCII control code.
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.display = st().dpy;
  ev.keycode = keycode;
  ev.state = state & ~unsigned(ControlMask);
  char text[8];
  KeySym ks = NoSymbol;
  int n = XLookupString(&ev, text, sizeof text, &ks, nullptr);
  k.vk = vk_from_keysym(ks);
  k.ch = character_of(ks, text, n);
  return k;
}

}  // namespace pl::x11
