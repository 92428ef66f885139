// Keys on X: the layer's scan codes from X keycodes and back, virtual keys
// from key symbols.
//
// X keycodes are the evdev numbers + 8. The main block and the keypad keep
// the classic set-1 numbers, so their scan code is keycode - 8 (0x01 Escape
// ... 0x58 F12). The keys outside them have scan codes of their own from
// 0x5A (Enter on the keypad) to 0x69 (Delete), given by a table. Any other
// keycode whose keycode - 8 lies above 0x69 keeps keycode - 8 (Super, Menu,
// media keys), so it records and replays although it has no name; the few
// keycodes left (keycode - 8 in 0x59..0x69 but not in the table) have no
// scan code (0).
#ifndef PL_BACKEND_X11_KEYS_H
#define PL_BACKEND_X11_KEYS_H

#include <X11/X.h>

#include <cstdint>

namespace pl::x11 {

uint16_t scan_from_keycode(unsigned keycode);  // 0 = none
unsigned keycode_from_scan(uint16_t scan);     // 0 = none
uint16_t vk_from_keysym(KeySym ks);            // 0 = no virtual key

}  // namespace pl::x11

#endif
