// Keyboard and pointer input through the headless backend: WM_CHAR
// parameters, pointer routing, double clicks, key state.
#include "fixture.h"

using namespace wintest;

namespace {

struct Key {
  USHORT scan;
  bool down;
};

struct CharCase {
  const char* name;
  std::vector<Key> keys;
  // The WM_CHAR of the last key.
  USHORT flags;
  UCHAR scan;
  USHORT ch, vk;
};

constexpr USHORT C = KC_CHAR, S = KC_SCANCODE, V = KC_VIRTUALKEY, UP = KC_KEYUP, PD = KC_PREVDOWN,
                 LONE = KC_LONEKEY;

const CharCase kCharCases[] = {
    {"letter", {{0x1E, true}}, C | S, 0x1E, 'a', 0},
    {"letter up", {{0x1E, true}, {0x1E, false}}, C | S | UP | PD | LONE, 0x1E, 'a', 0},
    {"shifted letter", {{SC_LSHIFT, true}, {0x1E, true}}, C | S | KC_SHIFT, 0x1E, 'A', 0},
    {"right shift", {{SC_RSHIFT, true}, {0x10, true}}, C | S | KC_SHIFT, 0x10, 'Q', 0},
    {"shift alone", {{SC_LSHIFT, true}}, S | V | KC_SHIFT, SC_LSHIFT, 0, VK_SHIFT},
    {"shift released",
     {{SC_LSHIFT, true}, {SC_LSHIFT, false}},
     S | V | UP | PD | LONE,
     SC_LSHIFT,
     0,
     VK_SHIFT},
    {"digit", {{0x03, true}}, C | S, 0x03, '2', 0},
    {"shifted digit", {{SC_LSHIFT, true}, {0x03, true}}, C | S | KC_SHIFT, 0x03, '@', 0},
    {"shifted quote", {{SC_LSHIFT, true}, {0x28, true}}, C | S | KC_SHIFT, 0x28, '"', 0},
    {"backslash", {{0x2B, true}}, C | S, 0x2B, '\\', 0},
    {"grave and tilde", {{SC_LSHIFT, true}, {0x29, true}}, C | S | KC_SHIFT, 0x29, '~', 0},
    {"caps lock", {{SC_CAPSLOCK, true}, {SC_CAPSLOCK, false}, {0x1E, true}}, C | S, 0x1E, 'A', 0},
    {"caps lock and shift",
     {{SC_CAPSLOCK, true}, {SC_CAPSLOCK, false}, {SC_LSHIFT, true}, {0x1E, true}},
     C | S | KC_SHIFT,
     0x1E,
     'a',
     0},
    {"caps lock leaves digits",
     {{SC_CAPSLOCK, true}, {SC_CAPSLOCK, false}, {0x03, true}},
     C | S,
     0x03,
     '2',
     0},
    {"keypad digit", {{0x47, true}}, C | S, 0x47, '7', 0},
    {"keypad without num lock",
     {{SC_NUMLOCK, true}, {SC_NUMLOCK, false}, {0x47, true}},
     S | V,
     0x47,
     0,
     VK_HOME},
    {"keypad star", {{0x37, true}}, C | S, 0x37, '*', 0},
    {"keypad enter", {{SC_PADENTER, true}}, C | S | V, SC_PADENTER, 0x0D, VK_ENTER},
    {"keypad slash", {{SC_PADSLASH, true}}, C | S, SC_PADSLASH, '/', 0},
    {"newline", {{SC_NEWLINE, true}}, C | S | V, SC_NEWLINE, 0x0D, VK_NEWLINE},
    {"space", {{SC_SPACE, true}}, C | S | V, SC_SPACE, ' ', VK_SPACE},
    {"escape", {{SC_ESCAPE, true}}, C | S | V, SC_ESCAPE, 0x1B, VK_ESC},
    {"backspace", {{SC_BACKSPACE, true}}, C | S | V, SC_BACKSPACE, 0x08, VK_BACKSPACE},
    {"tab", {{SC_TAB, true}}, C | S | V, SC_TAB, 0x09, VK_TAB},
    {"back tab", {{SC_LSHIFT, true}, {SC_TAB, true}}, C | S | V | KC_SHIFT, SC_TAB, 0x09, VK_BACKTAB},
    {"up arrow", {{SC_UP, true}}, S | V, SC_UP, 0, VK_UP},
    {"left arrow up", {{SC_LEFT, true}, {SC_LEFT, false}}, S | V | UP | PD | LONE, SC_LEFT, 0, VK_LEFT},
    {"delete", {{SC_DELETE, true}}, S | V, SC_DELETE, 0, VK_DELETE},
    {"page down", {{SC_PAGEDOWN, true}}, S | V, SC_PAGEDOWN, 0, VK_PAGEDOWN},
    {"F1", {{SC_F1, true}}, S | V, SC_F1, 0, VK_F1},
    {"F10", {{SC_F10, true}}, S | V, SC_F10, 0, VK_F10},
    {"F12", {{SC_F12, true}}, S | V, SC_F12, 0, VK_F12},
    {"num lock", {{SC_NUMLOCK, true}}, S | V, SC_NUMLOCK, 0, VK_NUMLOCK},
    {"ctrl c", {{SC_LCTRL, true}, {0x2E, true}}, S | KC_CTRL, 0x2E, 'c', 0},
    {"right ctrl", {{SC_RCTRL, true}}, S | V | KC_CTRL, SC_RCTRL, 0, VK_CTRL},
    {"alt s", {{SC_LALT, true}, {0x1F, true}}, S | KC_ALT, 0x1F, 's', 0},
    {"alt shift s", {{SC_LALT, true}, {SC_LSHIFT, true}, {0x1F, true}}, S | KC_SHIFT | KC_ALT, 0x1F, 'S', 0},
    {"ctrl F4", {{SC_LCTRL, true}, {0x3E, true}}, S | V | KC_CTRL, 0x3E, 0, VK_F4},
    {"right alt", {{SC_RALT, true}}, S | V | KC_ALT, SC_RALT, 0, VK_ALTGRAF},
    {"repeat", {{0x1E, true}, {0x1E, true}}, C | S | PD, 0x1E, 'a', 0},
    {"up after another key", {{0x1E, true}, {0x30, true}, {0x1E, false}}, C | S | UP | PD, 0x1E, 'a', 0},
    {"up after a repeat is lone",
     {{0x1E, true}, {0x1E, true}, {0x1E, false}},
     C | S | UP | PD | LONE,
     0x1E,
     'a',
     0},
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class CharTest : public WinTest, public ::testing::WithParamInterface<CharCase> {};

std::string test_name(const std::string& s) {
  std::string n = s;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// Pumps what is queued and hands it to the windows.
void drain(HAB hab) {
  QMSG q;
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
}

}  // namespace

TEST_P(CharTest, Parameters) {
  const CharCase& c = GetParam();
  HWND w = make(HWND_DESKTOP);
  WinSetFocus(HWND_DESKTOP, w);
  for (const Key& k : c.keys) ASSERT_TRUE(HeadlessInjectKey(k.scan, k.down));
  take_log();
  drain(hab);
  auto chars = only({WM_CHAR});
  ASSERT_EQ(chars.size(), c.keys.size());
  const Entry& e = chars.back();
  EXPECT_EQ(e.hwnd, w);
  EXPECT_EQ(SHORT1FROMMP(e.mp1), c.flags) << std::hex << SHORT1FROMMP(e.mp1);
  EXPECT_EQ(CHAR3FROMMP(e.mp1), 1) << "repeat count";
  EXPECT_EQ(CHAR4FROMMP(e.mp1), c.scan);
  EXPECT_EQ(SHORT1FROMMP(e.mp2), c.ch);
  EXPECT_EQ(SHORT2FROMMP(e.mp2), c.vk);
}

INSTANTIATE_TEST_SUITE_P(Keys, CharTest, ::testing::ValuesIn(kCharCases),
                         [](const auto& i) { return test_name(i.param.name); });

TEST_F(WinTest, KeysGoToTheFocusWindowOrNowhere) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  take_log();
  HeadlessInjectKey(0x1E, TRUE);  // no focus: nobody gets it
  drain(hab);
  EXPECT_TRUE(only({WM_CHAR}).empty());
  WinSetFocus(HWND_DESKTOP, b);
  HeadlessInjectKey(0x1E, FALSE);
  WinSetFocus(HWND_DESKTOP, a);
  HeadlessInjectKey(0x30, TRUE);
  drain(hab);
  auto chars = only({WM_CHAR});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].hwnd, b);
  EXPECT_EQ(chars[1].hwnd, a);
  EXPECT_EQ(CHAR4FROMMP(chars[1].mp1), 0x30);
}

TEST_F(WinTest, PointerGoesToTheWindowUnderItOrTheCapture) {
  HWND back = make(HWND_DESKTOP, 0, 0, 300, 300);
  HWND front = make(HWND_DESKTOP, 100, 100, 100, 100);
  HWND child = make(front, 10, 10, 20, 20);
  take_log();
  HeadlessInjectPointer(50, 60);
  HeadlessInjectPointer(115, 125);
  HeadlessInjectKey(SC_LSHIFT, TRUE);
  HeadlessInjectPointer(150, 150);
  HeadlessInjectKey(SC_LSHIFT, FALSE);
  drain(hab);
  EXPECT_EQ(only({WM_MOUSEMOVE}),
            (std::vector<Entry>{{back, WM_MOUSEMOVE, MPFROM2SHORT(50, 60), 0},
                                {child, WM_MOUSEMOVE, MPFROM2SHORT(5, 15), 0},
                                {front, WM_MOUSEMOVE, MPFROM2SHORT(50, 50), MPFROM2SHORT(0, KC_SHIFT)}}));
  POINTL p;
  ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &p));
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 150);
  // The capture takes everything, relative to itself, negative too.
  ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, child));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), child);
  take_log();
  HeadlessInjectPointer(5, 5);
  HeadlessInjectButton(1, TRUE);
  drain(hab);
  EXPECT_EQ(only({WM_MOUSEMOVE, WM_BUTTON1DOWN}),
            (std::vector<Entry>{{child, WM_MOUSEMOVE, MPFROM2SHORT(-105, -105), 0},
                                {child, WM_BUTTON1DOWN, MPFROM2SHORT(-105, -105), 0}}));
  HeadlessInjectButton(1, FALSE);
  ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, 0));
  // A disabled window gets nothing; nor does a hidden one hide what is below.
  WinEnableWindow(front, FALSE);
  take_log();
  HeadlessInjectPointer(150, 150);
  WinShowWindow(front, FALSE);
  HeadlessInjectPointer(151, 150);
  drain(hab);
  EXPECT_EQ(only({WM_MOUSEMOVE}), (std::vector<Entry>{{back, WM_MOUSEMOVE, MPFROM2SHORT(151, 150), 0}}));
  // The capture ends with its window.
  WinSetCapture(HWND_DESKTOP, child);
  WinDestroyWindow(front);
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, child));
}

namespace {

struct Click {
  ULONG after_ms;  // before this press
  LONG x, y;
};

struct DblCase {
  const char* name;
  std::vector<Click> clicks;
  std::vector<USHORT> want;
};

const DblCase kDblCases[] = {
    {"double click",
     {{0, 50, 50}, {100, 50, 50}},
     {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP}},
    {"at the time limit",
     {{0, 50, 50}, {500, 50, 50}},
     {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP}},
    {"too slow", {{0, 50, 50}, {501, 50, 50}}, {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DOWN, WM_BUTTON1UP}},
    {"within the distance",
     {{0, 50, 50}, {10, 54, 46}},
     {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP}},
    {"too far", {{0, 50, 50}, {10, 55, 50}}, {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DOWN, WM_BUTTON1UP}},
    {"another window",
     {{0, 50, 50}, {10, 250, 50}},
     {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DOWN, WM_BUTTON1UP}},
    {"third click starts again",
     {{0, 50, 50}, {10, 50, 50}, {10, 50, 50}},
     {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP, WM_BUTTON1DOWN, WM_BUTTON1UP}},
};

void PrintTo(const DblCase& c, std::ostream* os) { *os << c.name; }

class DblClickTest : public WinTest, public ::testing::WithParamInterface<DblCase> {};

}  // namespace

TEST_P(DblClickTest, Messages) {
  HeadlessSetVirtualClock(TRUE);
  make(HWND_DESKTOP, 0, 0, 200, 200);
  make(HWND_DESKTOP, 200, 0, 200, 200);
  take_log();
  for (const Click& c : GetParam().clicks) {
    HeadlessAdvanceClock(c.after_ms);
    HeadlessInjectPointer(c.x, c.y);
    HeadlessInjectButton(1, TRUE);
    HeadlessInjectButton(1, FALSE);
  }
  drain(hab);
  std::vector<USHORT> got;
  for (auto& e : only({WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK})) got.push_back(e.msg);
  EXPECT_EQ(got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Clicks, DblClickTest, ::testing::ValuesIn(kDblCases),
                         [](const auto& i) { return test_name(i.param.name); });

TEST_F(WinTest, DoubleClickSettingsComeFromTheSystemValues) {
  HeadlessSetVirtualClock(TRUE);
  make(HWND_DESKTOP, 0, 0, 200, 200);
  ASSERT_TRUE(WinSetSysValue(HWND_DESKTOP, SV_DBLCLKTIME, 100));
  take_log();
  for (int i = 0; i < 2; ++i) {
    HeadlessAdvanceClock(150);
    HeadlessInjectButton(3, TRUE);
    HeadlessInjectButton(3, FALSE);
  }
  drain(hab);
  EXPECT_TRUE(only({WM_BUTTON3DBLCLK}).empty());
  EXPECT_EQ(only({WM_BUTTON3DOWN}).size(), 2u);
}

TEST_F(WinTest, KeyStateIsTheTrueStateNow) {
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, SC_NUMLOCK) & 0x8000, 0);
  HeadlessInjectKey(SC_NUMLOCK, TRUE);
  // No message has been read: the state is the key's, not the queue's.
  EXPECT_NE(WinGetPhysKeyState(HWND_DESKTOP, SC_NUMLOCK) & 0x8000, 0);
  HeadlessInjectKey(SC_RSHIFT, TRUE);
  EXPECT_NE(WinGetKeyState(HWND_DESKTOP, VK_SHIFT) & 0x8000, 0);
  HeadlessInjectKey(SC_RSHIFT, FALSE);
  EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_SHIFT) & 0x8000, 0);
  HeadlessInjectKey(SC_NUMLOCK, FALSE);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, SC_NUMLOCK), 0);
  EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_NUMLOCK), 0);  // toggled off by that press
  HeadlessInjectKey(SC_CAPSLOCK, TRUE);
  HeadlessInjectKey(SC_CAPSLOCK, FALSE);
  EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 1);
  HeadlessInjectButton(1, TRUE);
  EXPECT_NE(WinGetKeyState(HWND_DESKTOP, VK_BUTTON1) & 0x8000, 0);
  HeadlessInjectButton(1, FALSE);
  EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_BUTTON1), 0);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, 0), 0);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, 0x200), 0);
  EXPECT_FALSE(HeadlessInjectKey(0x6A, TRUE));
  EXPECT_FALSE(HeadlessInjectButton(4, TRUE));
}
