// Dialogs: templates in dialog units with real controls, WM_INITDLG with the
// creation parameter, the keyboard interface (Tab, arrows in groups,
// mnemonics, Enter, Esc), the modal loop (owner disabled, timers and posted
// messages running, WM_QUIT), the dialog item calls, and pictures.
#include <map>

#include "frames_fixture.h"

namespace frametest {
namespace {

struct DlgLog {
  std::vector<USHORT> commands;
  PVOID init_param = nullptr;
  HWND init_focus = 0;
  std::string entry_at_ok;
  int timers = 0;
  bool owner_enabled_in_loop = true;
  HWND owner_top = 0;
  bool dismiss_in_init = false;
  std::vector<std::pair<USHORT, USHORT>> keys;  // (virtual key, key flags) of WM_CHAR
};
DlgLog g_log;

MRESULT TestDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      g_log.init_param = PVOIDFROMMP(mp2);
      g_log.init_focus = HWNDFROMMP(mp1);
      if (HWND lb = WinWindowFromID(hwnd, 902))
        for (const char* s : {"Login", "Save", "Print", "Quit"})
          WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(s));
      if (HWND cb = WinWindowFromID(hwnd, 907))
        for (const char* s : {"0", "5", "10"})
          WinSendMsg(cb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(s));
      if (g_log.dismiss_in_init) WinDismissDlg(hwnd, DID_CANCEL);
      return FALSE;
    case WM_COMMAND: {
      g_log.commands.push_back(SHORT1FROMMP(mp1));
      char buf[64] = {};
      WinQueryDlgItemText(hwnd, 901, sizeof buf, buf);
      g_log.entry_at_ok = buf;
      break;
    }
    case WM_CHAR:
      g_log.keys.push_back({SHORT2FROMMP(mp2), SHORT1FROMMP(mp1)});
      break;
    case WM_TIMER:
      ++g_log.timers;
      if (g_log.owner_top) g_log.owner_enabled_in_loop &= WinIsWindowEnabled(g_log.owner_top) != 0;
      if (g_log.timers == 3) {
        WinStopTimer(0, hwnd, 7);
        WinDismissDlg(hwnd, 42);
      }
      return 0;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    g_log = DlgLog{};
  }

  // The dialog's child that holds the focus (a combo box for its entry field).
  static USHORT focus_id(HWND dlg) {
    HWND f = WinQueryFocus(HWND_DESKTOP);
    while (f && WinQueryWindow(f, QW_PARENT) != dlg) f = WinQueryWindow(f, QW_PARENT);
    return f ? WinQueryWindowUShort(f, QWS_ID) : 0;
  }
  static bool checked(HWND dlg, USHORT id) {
    return SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0)) == 1;
  }

  // Runs dialog `id` modally; `drive` runs inside its loop once it is active.
  USHORT run(USHORT id, std::function<void(HWND)> drive, HWND owner = 0, PVOID param = nullptr) {
    drive_ = std::move(drive);
    PlTestOnActivate(
        id,
        [](HWND dlg, USHORT, PVOID self) {
          auto* t = static_cast<DialogTest*>(self);
          auto d = std::move(t->drive_);
          t->drive_ = nullptr;
          if (d) d(dlg);  // once: later activations find it done
        },
        this);
    return WinDlgBox(HWND_DESKTOP, owner, TestDlgProc, 0, id, param);
  }

  std::function<void(HWND)> drive_;
};

TEST_F(DialogTest, TabArrowsAndMnemonicsMoveTheFocus) {
  int param = 5;
  std::vector<USHORT> order;
  USHORT r = run(
      900,
      [&](HWND dlg) {
        EXPECT_EQ(g_log.init_param, &param);
        EXPECT_EQ(g_log.init_focus, WinWindowFromID(dlg, 901));
        order.push_back(focus_id(dlg));
        for (int i = 0; i < 8; ++i) {
          press(SC_TAB);
          order.push_back(focus_id(dlg));
        }
        with(SC_LSHIFT, SC_TAB);
        order.push_back(focus_id(dlg));
        // Alt and a label's mnemonic: the control after the label.
        with(SC_LALT, scan_of('n'));
        EXPECT_EQ(focus_id(dlg), 901);
        // Alt and a radio button's mnemonic: focus and check it; the arrows
        // move in its group, checking as they go.
        with(SC_LALT, scan_of('g'));
        EXPECT_EQ(focus_id(dlg), 904);
        EXPECT_TRUE(checked(dlg, 904));
        press(SC_DOWN);
        EXPECT_EQ(focus_id(dlg), 905);
        EXPECT_TRUE(checked(dlg, 905));
        EXPECT_FALSE(checked(dlg, 904));
        press(SC_DOWN);  // round to the first of the group
        EXPECT_EQ(focus_id(dlg), 903);
        EXPECT_TRUE(checked(dlg, 903));
        // Tabbing into the group lands on its checked button.
        press(SC_TAB);
        with(SC_LSHIFT, SC_TAB);
        EXPECT_EQ(focus_id(dlg), 903);
        // A plain letter while a button has the focus is a mnemonic.
        press(scan_of('v'));
        EXPECT_EQ(focus_id(dlg), 906);
        EXPECT_TRUE(checked(dlg, 906));
        press(SC_ESCAPE);
      },
      0, &param);
  EXPECT_EQ(r, DID_CANCEL);
  EXPECT_EQ(order, std::vector<USHORT>({901, 902, 903, 906, 907, DID_OK, DID_CANCEL, 909, 901, 909}));
  EXPECT_EQ(g_log.commands, std::vector<USHORT>({DID_CANCEL}));
}

TEST_F(DialogTest, EnterPressesTheDefaultButton) {
  USHORT r = run(900, [&](HWND dlg) {
    for (char c : std::string("abc")) press(scan_of(c));
    EXPECT_EQ(focus_id(dlg), 901);
    press(SC_NEWLINE);
  });
  EXPECT_EQ(r, DID_OK);
  EXPECT_EQ(g_log.commands, std::vector<USHORT>({DID_OK}));
  EXPECT_EQ(g_log.entry_at_ok, "abc");
  // Enter on another push button presses that one.
  g_log = DlgLog{};
  r = run(900, [&](HWND dlg) {
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, 909));
    press(SC_NEWLINE);
  });
  EXPECT_EQ(r, 909);
}

// Without a default push button Enter is a key like any other: it reaches
// the dialog procedure, down and up, and the dialog stays open. The hotkey
// dialog (260, no buttons at all) and the recording editor (259, whose push
// buttons are none of them the default) are the system's dialogs of that kind.
TEST_F(DialogTest, EnterWithoutADefaultButtonDoesNotEndTheDialog) {
  struct Case {
    USHORT id;
    USHORT focus;  // control given the focus first, 0: none
  };
  for (Case c : {Case{260, 0}, Case{259, 290}, Case{259, 284}}) {
    SCOPED_TRACE(c.id);
    g_log = DlgLog{};
    bool open_after_enter = false;
    USHORT r = run(c.id, [&](HWND dlg) {
      if (c.focus) WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, c.focus));
      press(SC_NEWLINE);
      press(SC_PADENTER);
      open_after_enter = WinIsWindowVisible(dlg) != 0;
      press(SC_ESCAPE);
    });
    EXPECT_TRUE(open_after_enter);
    EXPECT_EQ(r, DID_CANCEL);
    EXPECT_EQ(g_log.commands, std::vector<USHORT>({DID_CANCEL}));
    std::vector<std::pair<USHORT, USHORT>> enters;
    for (auto k : g_log.keys)
      if (k.first == VK_NEWLINE || k.first == VK_ENTER)
        enters.push_back({k.first, USHORT(k.second & KC_KEYUP)});
    EXPECT_EQ(enters, (std::vector<std::pair<USHORT, USHORT>>{
                          {VK_NEWLINE, 0}, {VK_NEWLINE, KC_KEYUP}, {VK_ENTER, 0}, {VK_ENTER, KC_KEYUP}}));
  }
}

TEST_F(DialogTest, ModalLoopKeepsTheProgramRunningAndTheOwnerWaiting) {
  HWND client = 0;
  HWND owner = std_window(FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER, &client, "Owner");
  WinSetWindowPos(owner, HWND_TOP, 0, 0, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
  WinSetFocus(HWND_DESKTOP, client);
  pump();
  sink().msgs.clear();
  g_log.owner_top = owner;
  USHORT r = run(
      900,
      [&](HWND dlg) {
        EXPECT_FALSE(WinIsWindowEnabled(owner));
        WinStartTimer(hab, dlg, 7, 100);
        WinPostMsg(client, WM_USER + 1, 0, 0);
        // Clicking the owner does nothing while the dialog runs.
        click(client, 50, 50);
        EXPECT_NE(WinQueryFocus(HWND_DESKTOP), client);
      },
      client);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(g_log.timers, 3);
  EXPECT_FALSE(g_log.owner_enabled_in_loop);
  EXPECT_EQ(of(WM_USER + 1).size(), 1u);  // posted messages were dispatched meanwhile
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
  WinDestroyWindow(owner);
}

TEST_F(DialogTest, DismissedWhileItStartsAndEndedByQuit) {
  // A dialog procedure that ends the dialog in WM_INITDLG: it never shows.
  g_log.dismiss_in_init = true;
  bool shown = false;
  EXPECT_EQ(run(900, [&](HWND) { shown = true; }), DID_CANCEL);
  EXPECT_FALSE(shown);
  g_log = DlgLog{};
  // WM_QUIT in the modal loop: the dialog ends, the outer loop still sees it.
  USHORT r = run(900, [&](HWND) { WinPostMsg(0, WM_QUIT, 0, 0); });
  EXPECT_EQ(r, DID_CANCEL);
  QMSG q{};
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(DialogTest, TemplatesThatCannotBeMade) {
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, 0, TestDlgProc, 0, 4321, nullptr), 0u);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, TestDlgProc, 0, 4321, nullptr), DID_ERROR);
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, 0, TestDlgProc, 0, 901, nullptr), 0u);  // unknown control class
  EXPECT_EQ(WinLoadDlg(0x1234, 0, TestDlgProc, 0, 900, nullptr), 0u);
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  int n = 0;
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) n += WinIsWindow(hab, h) ? 1 : 0;
  WinEndEnumWindows(e);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(WinProcessDlg(0), DID_ERROR);
  EXPECT_FALSE(WinDismissDlg(0, 1));
  EXPECT_EQ(WinSendDlgItemMsg(0, 1, WM_NULL, 0, 0), 0u);
  char buf[4] = {'x'};
  EXPECT_EQ(WinQueryDlgItemText(0, 1, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(DialogTest, DialogUnitsAndItemShorts) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, TestDlgProc, 0, 900, nullptr);
  ASSERT_NE(dlg, 0u);
  EXPECT_FALSE(WinIsWindowVisible(dlg));  // not WS_VISIBLE: shown by WinProcessDlg
  // Positions are dialog units: the same mapping WinMapDlgPoints gives.
  POINTL p[2] = {{20, 10}, {60, 14}};
  ASSERT_TRUE(WinMapDlgPoints(dlg, p, 2, TRUE));
  SWP s{};
  WinQueryWindowPos(WinWindowFromID(dlg, DID_OK), &s);
  EXPECT_EQ(s.x, p[0].x);
  EXPECT_EQ(s.y, p[0].y);
  EXPECT_EQ(s.cx, p[1].x);
  EXPECT_EQ(s.cy, p[1].y);
  struct Case {
    const char* text;
    BOOL fSigned;
    bool ok;
    SHORT value;
  };
  const Case kCases[] = {
      {"5", TRUE, true, 5},         {"  -12 ", TRUE, true, -12}, {"+7", TRUE, true, 7},
      {"32767", TRUE, true, 32767}, {"32768", TRUE, false, 0},   {"65535", FALSE, true, -1},
      {"-1", FALSE, false, 0},      {"20", TRUE, true, 20},      {"1x", TRUE, false, 0},
      {"", TRUE, false, 0},         {"-", TRUE, false, 0},       {"1234567", FALSE, false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(WinSetDlgItemText(dlg, 901, const_cast<PSZ>(c.text)));
    SHORT v = 99;
    EXPECT_EQ(WinQueryDlgItemShort(dlg, 901, &v, c.fSigned) != 0, c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99);  // untouched when it is no number
  }
  ASSERT_TRUE(WinSetDlgItemShort(dlg, 901, USHORT(-3), TRUE));
  char buf[16] = {};
  EXPECT_EQ(WinQueryDlgItemText(dlg, 901, sizeof buf, buf), 2);
  EXPECT_STREQ(buf, "-3");
  ASSERT_TRUE(WinSetDlgItemShort(dlg, 901, 65000, FALSE));
  WinQueryDlgItemText(dlg, 901, sizeof buf, buf);
  EXPECT_STREQ(buf, "65000");
  EXPECT_EQ(WinQueryDlgItemTextLength(dlg, 901), 5);
  EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(dlg, 902, LM_QUERYITEMCOUNT, 0, 0)), 4);
  WinDestroyWindow(dlg);
}

// The system's product-level dialog with its real controls: Tab order,
// Enter on its default button, and pictures of it and of a sample dialog
// with a control of every kind.
TEST_F(DialogTest, SystemDialogsAndPictures) {
  HWND shown = 0;
  USHORT r = run(256, [&](HWND dlg) {
    shown = dlg;
    WinSetDlgItemText(dlg, 257, const_cast<PSZ>("Editor"));
    WinSetDlgItemText(dlg, 258, const_cast<PSZ>("2.1"));
    WinSendDlgItemMsg(dlg, 259, BM_SETCHECK, MPFROMSHORT(1), 0);
    WinSendDlgItemMsg(dlg, 256, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Editor - 2.1"));
    WinSendDlgItemMsg(dlg, 256, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Compiler - 1.0"));
    WinSendDlgItemMsg(dlg, 256, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    WinSetWindowText(dlg, const_cast<PSZ>("QUINTARO 3.00 - Operate on Product Levels"));
    EXPECT_EQ(focus_id(dlg), 256);
    picture("dialog_256.png");
    press(SC_TAB);
    EXPECT_EQ(focus_id(dlg), 257);
    press(SC_NEWLINE);  // the default button, ~Ok (262)
  });
  EXPECT_NE(shown, 0u);
  EXPECT_EQ(r, 262);
  // The case confirmation dialog.
  r = run(258, [&](HWND dlg) {
    WinSetDlgItemText(dlg, 270, const_cast<PSZ>("Login"));
    WinSendDlgItemMsg(dlg, 271, BM_SETCHECK, MPFROMSHORT(1), 0);
    WinSendDlgItemMsg(dlg, 281, BM_SETCHECK, MPFROMSHORT(1), 0);
    WinSetDlgItemText(dlg, 277, const_cast<PSZ>("OKAYEXIT"));
    picture("dialog_258.png");
    press(SC_ESCAPE);
  });
  EXPECT_EQ(r, DID_CANCEL);
  r = run(900, [&](HWND dlg) {
    WinSetDlgItemText(dlg, 901, const_cast<PSZ>("Sample text"));
    WinSendDlgItemMsg(dlg, 902, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    WinSendDlgItemMsg(dlg, 904, BM_SETCHECK, MPFROMSHORT(1), 0);
    WinSendDlgItemMsg(dlg, 906, BM_SETCHECK, MPFROMSHORT(1), 0);
    WinSetDlgItemText(dlg, 907, const_cast<PSZ>("5"));
    picture("dialog_sample.png");
    press(SC_ESCAPE);
  });
  EXPECT_EQ(r, DID_CANCEL);
}

}  // namespace
}  // namespace frametest
