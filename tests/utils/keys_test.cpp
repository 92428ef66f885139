// Key names, virtual-key names, key-flag names and scan codes of characters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "klvutils.h"
#include "pl_dos.h"
#include "pl_keys.h"

namespace {

// Every named scan code and its name, as the key-name table gives them.
struct KeyNameCase {
  UCHAR scan;
  const char* name;
};
constexpr KeyNameCase kKeyNames[] = {
    {0x01, "Escape"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "q"},
    {0x11, "w"},
    {0x12, "e"},
    {0x13, "r"},
    {0x14, "t"},
    {0x15, "y"},
    {0x16, "u"},
    {0x17, "i"},
    {0x18, "o"},
    {0x19, "p"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Newline"},
    {0x1D, "Left Control"},
    {0x1E, "a"},
    {0x1F, "s"},
    {0x20, "d"},
    {0x21, "f"},
    {0x22, "g"},
    {0x23, "h"},
    {0x24, "j"},
    {0x25, "k"},
    {0x26, "l"},
    {0x27, ";"},
    {0x28, "/'"},
    {0x29, "~"},
    {0x2A, "Left Shift"},
    {0x2B, "3"},
    {0x2C, "z"},
    {0x2D, "x"},
    {0x2E, "c"},
    {0x2F, "v"},
    {0x30, "b"},
    {0x31, "n"},
    {0x32, "m"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "//"},
    {0x36, "Right Shift"},
    {0x37, "Pad *"},
    {0x38, "Left Alt"},
    {0x39, "Space Bar"},
    {0x3A, "Capslock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Num Lock"},
    {0x46, "Scroll Lock"},
    {0x47, "Pad 7"},
    {0x48, "Pad 8"},
    {0x49, "Pad 9"},
    {0x4A, "Pad -"},
    {0x4B, "Pad 4"},
    {0x4C, "Pad 5"},
    {0x4D, "Pad 6"},
    {0x4E, "Pad +"},
    {0x4F, "Pad 1"},
    {0x50, "Pad 2"},
    {0x51, "Pad 3"},
    {0x52, "Pad 0"},
    {0x53, "Pad ."},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x5A, "Enter"},
    {0x5B, "Right Control"},
    {0x5C, "Pad /"},
    {0x5D, "Print Screen"},
    {0x5E, "Right Alt"},
    {0x5F, "Pause"},
    {0x60, "Home"},
    {0x61, "Up Arrow"},
    {0x62, "Page Up"},
    {0x63, "Left Arrow"},
    {0x64, "Right Arrow"},
    {0x65, "End"},
    {0x66, "Down Arrow"},
    {0x67, "Page Down"},
    {0x68, "Insert"},
    {0x69, "Delete"},
};

const char* expectedName(USHORT scan) {
  for (const KeyNameCase& k : kKeyNames)
    if (k.scan == scan) return k.name;
  return nullptr;
}

TEST(KeyName, GivesEveryScanCodeItsNameAndTheOthersNone) {
  // Every byte value, with and without a high byte (only the low byte counts).
  for (USHORT s = 0; s < 0x200; ++s) {
    const char* want = expectedName(s & 0xFF);
    char buf[41];
    memset(buf, 'x', sizeof buf);
    const SHORT n = UTL_GETKEYNAME(0, s, sizeof buf, buf);
    EXPECT_STREQ(buf, want ? want : "") << std::hex << s;
    EXPECT_EQ(n, want ? static_cast<SHORT>(strlen(want)) : 0) << std::hex << s;
  }
}

TEST(KeyName, PartsExamples) {
  char buf[41];
  EXPECT_EQ(UTL_GETKEYNAME(0, 0x1C, sizeof buf, buf), 7);
  EXPECT_STREQ(buf, "Newline");
  EXPECT_EQ(UTL_GETKEYNAME(0, 0x5A, sizeof buf, buf), 5);
  EXPECT_STREQ(buf, "Enter");
  EXPECT_EQ(UTL_GETKEYNAME(0, 0x39, sizeof buf, buf), 9);
  EXPECT_STREQ(buf, "Space Bar");
  EXPECT_EQ(UTL_GETKEYNAME(0, 0x59, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST(KeyName, CutsToTheBufferAndNeverWritesPastIt) {
  const struct {
    SHORT cb;
    const char* want;  // nullptr: nothing written
  } cases[] = {{8, "Newline"}, {7, "Newlin"}, {4, "New"}, {1, ""}, {0, nullptr}, {-5, nullptr}};
  for (const auto& c : cases) {
    char buf[16];
    memset(buf, '#', sizeof buf);
    const SHORT n = UTL_GETKEYNAME(0, 0x1C, c.cb, buf);
    if (c.want) {
      EXPECT_EQ(n, static_cast<SHORT>(strlen(c.want)));
      EXPECT_STREQ(buf, c.want);
    } else {
      EXPECT_EQ(n, 0);
    }
    for (int i = c.cb > 0 ? c.cb : 0; i < 16; ++i) ASSERT_EQ(buf[i], '#') << "cb " << c.cb;
  }
  EXPECT_EQ(UTL_GETKEYNAME(0, 0x1C, 41, nullptr), 0);
}

TEST(ModuleHandle, NamesThisLibraryAndStaysTheSame) {
  const HMODULE h = UTL_GETMODHANDLE();
  ASSERT_NE(h, 0);
  EXPECT_EQ(UTL_GETMODHANDLE(), h);
  // The handle is the one the kernel layer knows the library by: its
  // confirmation functions are found through it.
  HMODULE byName = 0;
  ASSERT_EQ(DosGetModHandle("KLVUTILS", &byName), NO_ERROR);
  EXPECT_EQ(byName, h);
  PFN okay = nullptr;
  ASSERT_EQ(DosGetProcAddr(h, "UTL_OKAYEXIT", &okay), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<USHORT (*)()>(okay)(), 1);
}

TEST(VirtualKey, WritesPaddedNames) {
  const struct {
    USHORT vk;
    const char* want;
  } cases[] = {
      {VK_SPACE, "SPACE    "},     {0, "VK_?     "},
      {0x38, "VK_?     "},         {VK_BUTTON1, "BUTTON1  "},
      {VK_BACKSPACE, "BACKSPACE"}, {VK_PRINTSCRN, "PRINTSCRN"},
      {VK_SCRLLOCK, "SCRLLOCK "},  {VK_F24, "F24      "},
      {VK_USERFIRST, "USERFIRST"}, {VK_USERLAST, "USERLAST "},
      {0x101, "VK_?     "},        {0xFFFF, "VK_?     "},
  };
  for (const auto& c : cases) {
    char buf[12];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(UTL_VIRTUALKEY(c.vk, buf), buf);
    EXPECT_STREQ(buf, c.want) << std::hex << c.vk;
    EXPECT_EQ(buf[10], '#');
  }
  EXPECT_EQ(UTL_VIRTUALKEY(VK_SPACE, nullptr), nullptr);
}

TEST(VirtualKey, EveryCodeUpToF24HasItsOwnNineCharacterName) {
  std::set<std::string> seen;
  for (USHORT vk = VK_BUTTON1; vk <= VK_F24; ++vk) {
    char buf[UTL_CCHVIRTUALKEY];
    UTL_VIRTUALKEY(vk, buf);
    EXPECT_EQ(strlen(buf), 9u);
    EXPECT_NE(buf[0], ' ');
    EXPECT_EQ(std::string(buf).rfind("VK_", 0), std::string::npos) << std::hex << vk;
    seen.insert(buf);
  }
  EXPECT_EQ(seen.size(), 0x37u);
}

TEST(KeyFlags, NamesTheSetFlagsInTheFixedOrder) {
  const struct {
    USHORT flags;
    const char* want;
  } cases[] = {
      {KC_CHAR | KC_SCANCODE | KC_KEYUP, "CHAR SCANCODE KEYUP "},
      {KC_VIRTUALKEY | KC_SCANCODE, "SCANCODE VIRTUALKEY "},  // not in bit order
      {KC_CTRL | KC_ALT | KC_SHIFT, "SHIFT ALT CTRL "},
      {KC_LONEKEY | KC_INVALIDCOMP, "INVALIDCOMP LONEKEY "},
      {0, ""},
      {KC_TOGGLE | KC_INVALIDCHAR, ""},  // flags without a name
      {0xFFFF,
       "CHAR SCANCODE VIRTUALKEY KEYUP PREVDOWN DEADKEY COMPOSITE INVALIDCOMP "
       "LONEKEY SHIFT ALT CTRL "},
  };
  for (const auto& c : cases) {
    char buf[UTL_CCHKEYFLAGS + 4];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(UTL_KEYFLAGS(c.flags, buf), buf);
    EXPECT_STREQ(buf, c.want) << std::hex << c.flags;
  }
  char buf[UTL_CCHKEYFLAGS + 1];
  memset(buf, '#', sizeof buf);
  UTL_KEYFLAGS(0xFFFF, buf);
  EXPECT_EQ(strlen(buf), 93u);  // fits the 94-byte buffer
  EXPECT_EQ(buf[UTL_CCHKEYFLAGS], '#');
  EXPECT_EQ(UTL_KEYFLAGS(KC_CHAR, nullptr), nullptr);
}

TEST(ScanCodeFromChar, MapsBothCharactersOfAKey) {
  const struct {
    USHORT ch;
    UCHAR scan;
  } cases[] = {
      {'a', 0x1E},
      {'A', 0x1E},
      {'`', 0x29},
      {'~', 0x29},
      {' ', 0x34},
      {'\t', 0x34},
      {'1', 0x02},
      {'!', 0x02},
      {'@', 0x03},
      {'"', 0x28},
      {'\'', 0x28},
      {'\\', 0x2B},
      {'|', 0x2B},
      {'/', 0x35},
      {'?', 0x35},
      {'.', 0x34},
      {'>', 0x34},
      {0, 0x34},
      {0xE9, 0x34},
      {0x161, 0x1E},  // low byte only: 0x61 is 'a'
      // Characters the keypad types too come from the main block's keys.
      {'*', 0x09},
      {'-', 0x0C},
      {'+', 0x0D},
      {'7', 0x08},
      {0x0D, 0x34},
      {0x1B, 0x34},
  };
  for (const auto& c : cases) EXPECT_EQ(UTL_SCANCODEFROMCHAR(c.ch), c.scan) << std::hex << c.ch;
}

TEST(ScanCodeFromChar, AgreesWithTheKeyNamesForLetters) {
  // The unshifted letter of a key is the name of its scan code.
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    char name[41];
    ASSERT_EQ(UTL_GETKEYNAME(0, UTL_SCANCODEFROMCHAR(ch), sizeof name, name), 1);
    EXPECT_EQ(name[0], ch);
  }
}

}  // namespace
