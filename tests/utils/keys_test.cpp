// Key names, virtual-key names, key-flag names and scan codes of characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "klvutils.h"
#include "pl_keys.h"

namespace {

TEST(KeyName, NamesTheScanCodes)
{
  const struct {
    USHORT scan;
    const char *name;
  } cases[] = {
      {0x1C, "Newline"},   {0x5A, "Enter"},   {0x39, "Space Bar"}, {0x01, "Escape"},
      {0x28, "/'"},        {0x2B, "3"},       {0x35, "//"},        {0x69, "Delete"},
      {0x5B, "Right Control"},                {0x011C, "Newline"},  // low byte only
  };
  for (const auto &c : cases) {
    char buf[41];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(UTL_GETKEYNAME(0, c.scan, sizeof buf, buf), static_cast<SHORT>(strlen(c.name)));
    EXPECT_STREQ(buf, c.name) << std::hex << c.scan;
  }
}

TEST(KeyName, OnlyTheUnlistedCodesLackAName)
{
  int named = 0;
  for (USHORT s = 0; s < 256; ++s) {
    char buf[41] = "junk";
    const SHORT n = UTL_GETKEYNAME(0, s, sizeof buf, buf);
    const bool unnamed = s == 0x00 || s == 0x54 || s == 0x55 || s == 0x56 || s == 0x59 || s > 0x69;
    if (unnamed) {
      EXPECT_EQ(n, 0) << std::hex << s;
      EXPECT_STREQ(buf, "") << std::hex << s;
    } else {
      EXPECT_GT(n, 0) << std::hex << s;
      EXPECT_EQ(static_cast<size_t>(n), strlen(buf));
      ++named;
    }
  }
  EXPECT_EQ(named, 101);  // 0x01-0x53, 0x57, 0x58, 0x5A-0x69
}

TEST(KeyName, CutsToTheBufferAndNeverWritesPastIt)
{
  const struct {
    SHORT cb;
    const char *want;  // nullptr: nothing written
  } cases[] = {{8, "Newline"}, {7, "Newlin"}, {4, "New"}, {1, ""}, {0, nullptr}, {-5, nullptr}};
  for (const auto &c : cases) {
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

TEST(VirtualKey, WritesPaddedNames)
{
  const struct {
    USHORT vk;
    const char *want;
  } cases[] = {
      {VK_SPACE, "SPACE    "},     {0, "VK_?     "},        {0x38, "VK_?     "},
      {VK_BUTTON1, "BUTTON1  "},   {VK_BACKSPACE, "BACKSPACE"}, {VK_PRINTSCRN, "PRINTSCRN"},
      {VK_SCRLLOCK, "SCRLLOCK "},  {VK_F24, "F24      "},    {VK_USERFIRST, "USERFIRST"},
      {VK_USERLAST, "USERLAST "},  {0x101, "VK_?     "},     {0xFFFF, "VK_?     "},
  };
  for (const auto &c : cases) {
    char buf[12];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(UTL_VIRTUALKEY(c.vk, buf), buf);
    EXPECT_STREQ(buf, c.want) << std::hex << c.vk;
    EXPECT_EQ(buf[10], '#');
  }
  EXPECT_EQ(UTL_VIRTUALKEY(VK_SPACE, nullptr), nullptr);
}

TEST(VirtualKey, EveryCodeUpToF24HasItsOwnNineCharacterName)
{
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

TEST(KeyFlags, NamesTheSetFlagsInTheFixedOrder)
{
  const struct {
    USHORT flags;
    const char *want;
  } cases[] = {
      {KC_CHAR | KC_SCANCODE | KC_KEYUP, "CHAR SCANCODE KEYUP "},
      {KC_VIRTUALKEY | KC_SCANCODE, "SCANCODE VIRTUALKEY "},  // not in bit order
      {KC_CTRL | KC_ALT | KC_SHIFT, "SHIFT ALT CTRL "},
      {KC_LONEKEY | KC_INVALIDCOMP, "INVALIDCOMP LONEKEY "},
      {0, ""},
      {KC_TOGGLE | KC_INVALIDCHAR, ""},  // flags without a name
      {0xFFFF, "CHAR SCANCODE VIRTUALKEY KEYUP PREVDOWN DEADKEY COMPOSITE INVALIDCOMP "
               "LONEKEY SHIFT ALT CTRL "},
  };
  for (const auto &c : cases) {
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

TEST(ScanCodeFromChar, MapsBothCharactersOfAKey)
{
  const struct {
    USHORT ch;
    UCHAR scan;
  } cases[] = {
      {'a', 0x1E},  {'A', 0x1E},  {'`', 0x29}, {'~', 0x29}, {' ', 0x34},  {'\t', 0x34},
      {'1', 0x02},  {'!', 0x02},  {'@', 0x03}, {'"', 0x28}, {'\'', 0x28}, {'\\', 0x2B},
      {'|', 0x2B},  {'/', 0x35},  {'?', 0x35}, {'.', 0x34}, {'>', 0x34},  {0, 0x34},
      {0xE9, 0x34}, {0x161, 0x1E},  // low byte only: 0x61 is 'a'
  };
  for (const auto &c : cases)
    EXPECT_EQ(UTL_SCANCODEFROMCHAR(c.ch), c.scan) << std::hex << c.ch;
}

TEST(ScanCodeFromChar, AgreesWithTheKeyNamesForLetters)
{
  // The unshifted letter of a key is the name of its scan code.
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    char name[41];
    ASSERT_EQ(UTL_GETKEYNAME(0, UTL_SCANCODEFROMCHAR(ch), sizeof name, name), 1);
    EXPECT_EQ(name[0], ch);
  }
}

}  // namespace
