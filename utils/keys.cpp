// Key names, virtual-key names, key-flag names and characters to scan codes.
#include <array>
#include <cstring>

#include "keytable.h"
#include "klvutils.h"
#include "pl_keys.h"
#include "pl_res.h"

namespace {

// Virtual-key names, each padded with blanks to 9 characters. Position
// vk - 1 holds the name of VK_BUTTON1 (0x01) up to VK_F24 (0x37).
constexpr std::array<const char*, 0x37> kVirtualKeys{{
    "BUTTON1  ", "BUTTON2  ", "BUTTON3  ", "BREAK    ", "BACKSPACE", "TAB      ", "BACKTAB  ", "NEWLINE  ",
    "SHIFT    ", "CTRL     ", "ALT      ", "ALTGRAF  ", "PAUSE    ", "CAPSLOCK ", "ESC      ", "SPACE    ",
    "PAGEUP   ", "PAGEDOWN ", "END      ", "HOME     ", "LEFT     ", "UP       ", "RIGHT    ", "DOWN     ",
    "PRINTSCRN", "INSERT   ", "DELETE   ", "SCRLLOCK ", "NUMLOCK  ", "ENTER    ", "SYSRQ    ", "F1       ",
    "F2       ", "F3       ", "F4       ", "F5       ", "F6       ", "F7       ", "F8       ", "F9       ",
    "F10      ", "F11      ", "F12      ", "F13      ", "F14      ", "F15      ", "F16      ", "F17      ",
    "F18      ", "F19      ", "F20      ", "F21      ", "F22      ", "F23      ", "F24      ",
}};
constexpr const char* kUserFirst = "USERFIRST";
constexpr const char* kUserLast = "USERLAST ";
constexpr const char* kUnknownVk = "VK_?     ";

// Key-flag names in their output order (not the order of the bits).
struct FlagName {
  USHORT flag;
  const char* name;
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

// The key of a character the US layout's typing keys lack, the blank among
// them.
constexpr UCHAR kScanNoChar = 0x34;

}  // namespace

extern "C" {

KLVAPI SHORT UTL_GETKEYNAME(HAB hab, USHORT usScan, SHORT cbBuf, PSZ pszBuf) {
  if (!pszBuf || cbBuf <= 0) return 0;
  // Without the library's own handle there is no key-name table to read:
  // handle 0 would name the program's strings, so give no name instead.
  const HMODULE hmod = UTL_GETMODHANDLE();
  if (hmod == 0) {
    pszBuf[0] = '\0';
    return 0;
  }
  return WinLoadString(hab, hmod, static_cast<USHORT>(UTL_IDS_KEYNAME + LOUCHAR(usScan)), cbBuf, pszBuf);
}

KLVAPI PSZ UTL_VIRTUALKEY(USHORT usVk, PSZ pszBuf) {
  if (!pszBuf) return nullptr;
  const char* name = kUnknownVk;
  if (usVk >= VK_BUTTON1 && usVk <= VK_F24)
    name = kVirtualKeys[usVk - 1];
  else if (usVk == VK_USERFIRST)
    name = kUserFirst;
  else if (usVk == VK_USERLAST)
    name = kUserLast;
  std::memcpy(pszBuf, name, UTL_CCHVIRTUALKEY);  // 9 characters and the NUL
  return pszBuf;
}

KLVAPI PSZ UTL_KEYFLAGS(USHORT fsFlags, PSZ pszBuf) {
  if (!pszBuf) return nullptr;
  char* p = pszBuf;
  for (const FlagName& f : kFlagNames) {
    if (!(fsFlags & f.flag)) continue;
    const size_t n = std::strlen(f.name);
    std::memcpy(p, f.name, n);
    p += n;
  }
  *p = '\0';
  return pszBuf;
}

KLVAPI UCHAR UTL_SCANCODEFROMCHAR(USHORT usChar) {
  const UCHAR scan = pl::keys::typing_scan(static_cast<char>(LOUCHAR(usChar)));
  return scan != 0 ? scan : kScanNoChar;
}

}  // extern "C"
