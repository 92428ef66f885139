/* Keyboard vocabulary of the layer: the key flags of WM_CHAR and the
 * virtual-key codes.
 *
 * WM_CHAR parameters:
 *   mp1: low word key flags (KC_*), third byte repeat count, high byte
 *        hardware scan code;
 *   mp2: low word character code, high word virtual key (VK_*).
 * Scan codes are the layer's: the main block and keypad keep the classic
 * PC set-1 numbers (0x01 Escape ... 0x53 Pad .), the keys outside them are
 * numbered from 0x5A (Enter on the keypad) to 0x69 (Delete). */
#ifndef PL_KEYS_H
#define PL_KEYS_H

#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080
#define KC_LONEKEY 0x0100
#define KC_DEADKEY 0x0200
#define KC_COMPOSITE 0x0400
#define KC_INVALIDCOMP 0x0800
#define KC_TOGGLE 0x1000
#define KC_INVALIDCHAR 0x2000

#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BUTTON3 0x03
#define VK_BREAK 0x04
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ALTGRAF 0x0C
#define VK_PAUSE 0x0D
#define VK_CAPSLOCK 0x0E
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_PRINTSCRN 0x19
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_SCRLLOCK 0x1C
#define VK_NUMLOCK 0x1D
#define VK_ENTER 0x1E
#define VK_SYSRQ 0x1F
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B
#define VK_F13 0x2C
#define VK_F14 0x2D
#define VK_F15 0x2E
#define VK_F16 0x2F
#define VK_F17 0x30
#define VK_F18 0x31
#define VK_F19 0x32
#define VK_F20 0x33
#define VK_F21 0x34
#define VK_F22 0x35
#define VK_F23 0x36
#define VK_F24 0x37
#define VK_USERFIRST 0x100
#define VK_USERLAST 0x1FF

/* Scan codes the layer itself needs by name. */
#define SC_ESCAPE 0x01
#define SC_BACKSPACE 0x0E
#define SC_TAB 0x0F
#define SC_NEWLINE 0x1C
#define SC_LCTRL 0x1D
#define SC_LSHIFT 0x2A
#define SC_RSHIFT 0x36
#define SC_LALT 0x38
#define SC_SPACE 0x39
#define SC_CAPSLOCK 0x3A
#define SC_F1 0x3B
#define SC_F10 0x44
#define SC_NUMLOCK 0x45
#define SC_SCRLLOCK 0x46
#define SC_F11 0x57
#define SC_F12 0x58
#define SC_PADENTER 0x5A
#define SC_RCTRL 0x5B
#define SC_PADSLASH 0x5C
#define SC_PRINTSCRN 0x5D
#define SC_RALT 0x5E
#define SC_PAUSE 0x5F
#define SC_HOME 0x60
#define SC_UP 0x61
#define SC_PAGEUP 0x62
#define SC_LEFT 0x63
#define SC_RIGHT 0x64
#define SC_END 0x65
#define SC_DOWN 0x66
#define SC_PAGEDOWN 0x67
#define SC_INSERT 0x68
#define SC_DELETE 0x69

#endif
