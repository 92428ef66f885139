// Accelerator tables: keys become WM_COMMAND before the focus window sees
// them, from the table of the focus's frame or of a frame above it, or the
// queue's; virtual keys, characters (case as typed) and scan codes with
// their shift state.
#include "frames_fixture.h"

namespace frametest {
namespace {

class AccelTest : public FrameTest {
 protected:
  HWND frame = 0, client = 0;

  void SetUp() override {
    FrameTest::SetUp();
    frame = std_window(0x0008CC3F, &client, "QUINTARO !");  // accelerator table 1
    ASSERT_NE(frame, 0u);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 600, 400, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    WinSetFocus(HWND_DESKTOP, client);
    pump();
    sink().msgs.clear();
  }

  // Key-downs that reached a client as WM_CHAR.
  std::vector<USHORT> key_downs() const {
    std::vector<USHORT> out;
    for (const Msg& m : of(WM_CHAR))
      if (!(SHORT1FROMMP(m.mp1) & KC_KEYUP)) out.push_back(USHORT(ULONG(m.mp1) >> 24));
    return out;
  }
};

TEST_F(AccelTest, SystemTableTurnsKeysIntoCommandsBeforeTheFocusWindow) {
  struct Case {
    const char* what;
    std::vector<USHORT> mods;
    USHORT scan;
    int cmd;  // -1: no command, the key reaches the focus window
  };
  const Case kCases[] = {
      {"F2", {}, SC_F1 + 1, 5005},
      {"F8", {}, SC_F1 + 7, 5033},
      {"F12", {}, SC_F12, 5022},
      {"Alt+s", {SC_LALT}, scan_of('s'), 5080},
      {"Alt+Shift+S", {SC_LALT, SC_LSHIFT}, scan_of('s'), 5080},
      {"s alone", {}, scan_of('s'), -1},
      {"Shift+F2", {SC_LSHIFT}, SC_F1 + 1, -1},
      {"Ctrl+F2", {SC_LCTRL}, SC_F1 + 1, -1},
      {"F10 is the menu's", {}, SC_F10, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sink().msgs.clear();
    for (USHORT m : c.mods) key(m, true);
    key(c.scan, true);
    pump();
    auto cmds = of(WM_COMMAND);
    auto downs = key_downs();
    if (c.cmd >= 0) {
      ASSERT_EQ(cmds.size(), 1u);
      EXPECT_EQ(SHORT1FROMMP(cmds[0].mp1), USHORT(c.cmd));
      EXPECT_EQ(cmds[0].hwnd, client);
      EXPECT_EQ(ULONG(cmds[0].mp2), ULONG(MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)));
      EXPECT_EQ(std::count(downs.begin(), downs.end(), c.scan), 0);
    } else {
      EXPECT_TRUE(cmds.empty());
    }
    key(c.scan, false);
    for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it) key(*it, false);
    WinSendMsg(WinWindowFromID(frame, FID_MENU), MM_ENDMENUMODE, 0, 0);
    // A release is not a command.
    EXPECT_EQ(of(WM_COMMAND).size(), c.cmd >= 0 ? 1u : 0u);
  }
}

// A list window inside the main window has the focus: the main frame's
// table still applies, and the list box never sees the key.
TEST_F(AccelTest, TableOfAFrameAboveTheFocus) {
  ULONG fcf = 0x5019;
  HWND lb = 0;
  HWND lf = WinCreateStdWindow(client, WS_VISIBLE, &fcf, WC_LISTBOX, const_cast<PSZ>("Groups"), WS_VISIBLE, 0,
                               3, &lb);
  ASSERT_NE(lf, 0u);
  WinSetWindowPos(lf, HWND_TOP, 10, 10, 200, 142, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("one"));
  WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("two"));
  WinSetFocus(HWND_DESKTOP, lb);
  pump();
  sink().msgs.clear();
  press(SC_F1 + 6);  // F7
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({5003}));
  // The down arrow is no accelerator: the list box moves its selection.
  press(SC_DOWN);
  EXPECT_EQ(commands().size(), 1u);
}

TEST_F(AccelTest, TablesMadeByTheProgram) {
  struct {
    USHORT cAccel, codepage;
    ACCEL a[4];
  } t = {4,
         0,
         {{AF_SCANCODE | AF_CONTROL | AF_SHIFT, 0x3B, 700},  // Ctrl+Shift+F1's key
          {AF_CHAR, 'x', 701},
          {AF_VIRTUALKEY | AF_LONEKEY, VK_SHIFT, 702},
          {AF_VIRTUALKEY | AF_SYSCOMMAND, VK_F9, SC_MINIMIZE}}};
  HACCEL h = WinCreateAccelTable(hab, reinterpret_cast<PACCELTABLE>(&t));
  ASSERT_NE(h, 0u);
  // The copy gives the entries back.
  USHORT need = WinCopyAccelTable(h, nullptr, 0);
  std::vector<uint8_t> buf(need);
  EXPECT_EQ(WinCopyAccelTable(h, reinterpret_cast<PACCELTABLE>(buf.data()), need), need);
  auto* copy = reinterpret_cast<PACCELTABLE>(buf.data());
  EXPECT_EQ(copy->cAccel, 4);
  EXPECT_EQ(copy->aaccel[1].cmd, 701);
  HACCEL old = WinQueryAccelTable(hab, frame);
  EXPECT_NE(old, 0u);
  ASSERT_TRUE(WinSetAccelTable(hab, h, frame));
  EXPECT_FALSE(WinDestroyAccelTable(h));  // still set on the frame
  key(SC_LCTRL, true);
  key(SC_LSHIFT, true);
  press(0x3B);
  key(SC_LSHIFT, false);
  key(SC_LCTRL, false);
  press(scan_of('x'));
  with(SC_LSHIFT, scan_of('x'));  // "X" is another character
  press(SC_LSHIFT);               // alone: the lone release
  press(SC_F1 + 1);               // F2 is not in this table
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({700, 701, 702}));
  press(SC_F1 + 8);  // F9: a system command to the frame
  pump();
  EXPECT_TRUE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  // The queue's table applies where no frame's does.
  ASSERT_TRUE(WinSetAccelTable(hab, 0, frame));
  ASSERT_TRUE(WinSetAccelTable(hab, h, 0));
  EXPECT_EQ(WinQueryAccelTable(hab, 0), h);
  sink().msgs.clear();
  press(scan_of('x'));
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({701}));
  ASSERT_TRUE(WinSetAccelTable(hab, 0, 0));
  EXPECT_TRUE(WinDestroyAccelTable(h));
  EXPECT_FALSE(WinDestroyAccelTable(h));
  EXPECT_FALSE(WinSetAccelTable(hab, h, frame));  // gone
  EXPECT_EQ(WinLoadAccelTable(hab, 0, 4321), 0u);
  EXPECT_EQ(WinCreateAccelTable(hab, nullptr), 0u);
  // WinTranslateAccel by hand.
  HACCEL sys = WinLoadAccelTable(hab, 0, 1);
  QMSG q{client,
         WM_CHAR,
         MPARAM(KC_VIRTUALKEY | KC_SCANCODE | (1u << 16) | (0x3Cu << 24)),
         MPFROM2SHORT(0, VK_F2),
         0,
         {0, 0}};
  EXPECT_TRUE(WinTranslateAccel(hab, frame, sys, &q));
  EXPECT_EQ(q.msg, WM_COMMAND);
  EXPECT_EQ(q.hwnd, frame);
  EXPECT_EQ(SHORT1FROMMP(q.mp1), 5005);
  EXPECT_FALSE(WinTranslateAccel(hab, frame, sys, &q));  // no longer a key
  EXPECT_TRUE(WinDestroyAccelTable(sys));
}

}  // namespace
}  // namespace frametest
