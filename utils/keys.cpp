// Key names, virtual-key names, key-flag names and characters to scan codes.
#include <array>
#include <cstring>

#include "klvutils.h"
#include "pl_keys.h"
#include "pl_res.h"

namespace {

// Virtual-key names, each padded with blanks to 9 characters. Position
// vk - 1 holds the name of VK_BUTTON1 (0x01) up to VK_F24 (0x37).
constexpr std::array<const char *, 0x37> kVirtualKeys{{
    "BUTTON1  ", "BUTTON2  ", "BUTTON3  ", "BREAK    ", "BACKSPACE", "TAB      ",
    "BACKTAB  ", "NEWLINE  ", "SHIFT    ", "CTRL     ", "ALT      ", "ALTGRAF  ",
    "PAUSE    ", "CAPSLOCK ", "ESC      ", "SPACE    ", "PAGEUP   ", "PAGEDOWN ",
    "END      ", "HOME     ", "LEFT     ", "UP       ", "RIGHT    ", "DOWN     ",
    "PRINTSCRN", "INSERT   ", "DELETE   ", "SCRLLOCK ", "NUMLOCK  ", "ENTER    ",
    "SYSRQ    ", "F1       ", "F2       ", "F3       ", "F4       ", "F5       ",
    "F6       ", "F7       ", "F8       ", "F9       ", "F10      ", "F11      ",
    "F12      ", "F13      ", "F14      ", "F15      ", "F16      ", "F17      ",
    "F18      ", "F19      ", "F20      ", "F21      ", "F22      ", "F23      ",
    "F24      ",
}};
constexpr const char *kUserFirst = "USERFIRST";
constexpr const char *kUserLast = "USERLAST ";
constexpr const char *kUnknownVk = "VK_?     ";

// Key-flag names in their output order (not the order of the bits).
struct FlagName {
  USHORT flag;
  const char *name;
};
constexpr std::array<FlagName, 12> kFlagNames{{
    {KC_CHAR, "CHAR "},
    {KC_SCANCODE, "SCANCODE "},
    {KC_VIRTUALKEY, "VIRTUALKEY "},
    {KC_KEYUP, "KEYUP "},
    {KC_PREVDOWN, "PREVDOWN "},
    {KC_DEADKEY, "DEADKEY "},
    {KC_COMPOSITE, "COMPOSITE "},
    {KC_INVALIDCOMP, "INVALIDCOMP "},
    {KC_LONEKEY, "LONEKEY "},
    {KC_SHIFT, "SHIFT "},
    {KC_ALT, "ALT "},
    {KC_CTRL, "CTRL "},
}};

// Characters of the main block by scan code, US layout, unshifted first.
struct CharScan {
  UCHAR scan;
  char ch;
};
constexpr std::array<CharScan, 94> kCharScans{{
    {0x02, '1'},  {0x02, '!'}, {0x03, '2'}, {0x03, '@'}, {0x04, '3'},  {0x04, '#'},
    {0x05, '4'},  {0x05, '$'}, {0x06, '5'}, {0x06, '%'}, {0x07, '6'},  {0x07, '^'},
    {0x08, '7'},  {0x08, '&'}, {0x09, '8'}, {0x09, '*'}, {0x0A, '9'},  {0x0A, '('},
    {0x0B, '0'},  {0x0B, ')'}, {0x0C, '-'}, {0x0C, '_'}, {0x0D, '='},  {0x0D, '+'},
    {0x10, 'q'},  {0x10, 'Q'}, {0x11, 'w'}, {0x11, 'W'}, {0x12, 'e'},  {0x12, 'E'},
    {0x13, 'r'},  {0x13, 'R'}, {0x14, 't'}, {0x14, 'T'}, {0x15, 'y'},  {0x15, 'Y'},
    {0x16, 'u'},  {0x16, 'U'}, {0x17, 'i'}, {0x17, 'I'}, {0x18, 'o'},  {0x18, 'O'},
    {0x19, 'p'},  {0x19, 'P'}, {0x1A, '['}, {0x1A, '{'}, {0x1B, ']'},  {0x1B, '}'},
    {0x1E, 'a'},  {0x1E, 'A'}, {0x1F, 's'}, {0x1F, 'S'}, {0x20, 'd'},  {0x20, 'D'},
    {0x21, 'f'},  {0x21, 'F'}, {0x22, 'g'}, {0x22, 'G'}, {0x23, 'h'},  {0x23, 'H'},
    {0x24, 'j'},  {0x24, 'J'}, {0x25, 'k'}, {0x25, 'K'}, {0x26, 'l'},  {0x26, 'L'},
    {0x27, ';'},  {0x27, ':'}, {0x28, '\''}, {0x28, '"'}, {0x29, '`'}, {0x29, '~'},
    {0x2B, '\\'}, {0x2B, '|'}, {0x2C, 'z'}, {0x2C, 'Z'}, {0x2D, 'x'},  {0x2D, 'X'},
    {0x2E, 'c'},  {0x2E, 'C'}, {0x2F, 'v'}, {0x2F, 'V'}, {0x30, 'b'},  {0x30, 'B'},
    {0x31, 'n'},  {0x31, 'N'}, {0x32, 'm'}, {0x32, 'M'}, {0x33, ','},  {0x33, '<'},
    {0x34, '.'},  {0x34, '>'}, {0x35, '/'}, {0x35, '?'},
}};
// Blanks and every character the table lacks.
constexpr UCHAR kScanNoChar = 0x34;

}  // namespace

extern "C" {

KLVAPI SHORT UTL_GETKEYNAME(HAB hab, USHORT usScan, SHORT cbBuf, PSZ pszBuf)
{
  if (!pszBuf || cbBuf <= 0) return 0;
  // Without the library's own handle there is no key-name table to read:
  // handle 0 would name the program's strings, so give no name instead.
  const HMODULE hmod = UTL_GETMODHANDLE();
  if (hmod == 0) {
    pszBuf[0] = '\0';
    return 0;
  }
  return WinLoadString(hab, hmod, static_cast<USHORT>(UTL_IDS_KEYNAME + LOUCHAR(usScan)), cbBuf,
                       pszBuf);
}

KLVAPI PSZ UTL_VIRTUALKEY(USHORT usVk, PSZ pszBuf)
{
  if (!pszBuf) return nullptr;
  const char *name = kUnknownVk;
  if (usVk >= VK_BUTTON1 && usVk <= VK_F24)
    name = kVirtualKeys[usVk - 1];
  else if (usVk == VK_USERFIRST)
    name = kUserFirst;
  else if (usVk == VK_USERLAST)
    name = kUserLast;
  std::memcpy(pszBuf, name, UTL_CCHVIRTUALKEY);  // 9 characters and the NUL
  return pszBuf;
}

KLVAPI PSZ UTL_KEYFLAGS(USHORT fsFlags, PSZ pszBuf)
{
  if (!pszBuf) return nullptr;
  char *p = pszBuf;
  for (const FlagName &f : kFlagNames) {
    if (!(fsFlags & f.flag)) continue;
    const size_t n = std::strlen(f.name);
    std::memcpy(p, f.name, n);
    p += n;
  }
  *p = '\0';
  return pszBuf;
}

KLVAPI UCHAR UTL_SCANCODEFROMCHAR(USHORT usChar)
{
  const char ch = static_cast<char>(LOUCHAR(usChar));
  for (const CharScan &c : kCharScans)
    if (c.ch == ch) return c.scan;
  return kScanNoChar;
}

}  // extern "C"
