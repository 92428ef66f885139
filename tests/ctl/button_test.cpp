// Buttons: push buttons by pointer and space bar, check boxes, radio groups
// that keep one button checked, disabled buttons, mnemonics and dialog codes.
#include "ctl_fixture.h"

namespace ctltest {
namespace {

class ButtonTest : public CtlTest {};

TEST_F(ButtonTest, PushButtonCommandsByClickAndSpace) {
  HWND b = make(WC_BUTTON, "~Ok", BS_PUSHBUTTON, 50, 50, 80, 28, 262);
  pump();
  click(b, 40, 14);
  EXPECT_EQ(sink().commands, std::vector<USHORT>{262});
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b);
  // Pressed, dragged off and let go there: no command.
  move_to(b, 40, 14);
  button(true);
  EXPECT_TRUE(send(b, BM_QUERYHILITE));
  move_to(b, 200, 14);
  EXPECT_FALSE(send(b, BM_QUERYHILITE)) << "off the button it no longer looks pressed";
  button(false);
  EXPECT_EQ(sink().commands.size(), 1u);
  // The space bar: pressed on the key going down, the command on its release.
  key(SC_SPACE, true);
  EXPECT_TRUE(send(b, BM_QUERYHILITE));
  EXPECT_EQ(sink().commands.size(), 1u);
  key(SC_SPACE, false);
  EXPECT_EQ(sink().commands, (std::vector<USHORT>{262, 262}));
  EXPECT_TRUE(sink().notes.empty()) << "push buttons command; they do not send BN_CLICKED";
}

TEST_F(ButtonTest, PushButtonKindsAndSources) {
  struct Case {
    ULONG style;
    USHORT msg;
  };
  static std::vector<std::pair<USHORT, MPARAM>> got;
  got.clear();
  ASSERT_TRUE(WinRegisterClass(
      hab, const_cast<PSZ>("cmdowner"),
      [](HWND h, USHORT m, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (m == WM_COMMAND || m == WM_HELP || m == WM_SYSCOMMAND) {
          got.push_back({m, mp2});
          return 0;
        }
        return WinDefWindowProc(h, m, mp1, mp2);
      },
      0, 0));
  HWND owner = WinCreateWindow(HWND_OBJECT, const_cast<PSZ>("cmdowner"), nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP,
                               0, nullptr, nullptr);
  const Case cases[] = {{BS_PUSHBUTTON, WM_COMMAND},
                        {BS_PUSHBUTTON | BS_HELP, WM_HELP},
                        {BS_PUSHBUTTON | BS_SYSCOMMAND, WM_SYSCOMMAND}};
  for (const Case& c : cases) {
    HWND b = make(WC_BUTTON, "x", c.style, 50, 50, 80, 28, 7);
    WinSetOwner(b, owner);
    click(b, 10, 10);
    WinSetFocus(HWND_DESKTOP, b);
    press(SC_SPACE);
    WinDestroyWindow(b);
  }
  ASSERT_EQ(got.size(), 6u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, cases[i / 2].msg);
    EXPECT_EQ(SHORT1FROMMP(got[i].second), CMDSRC_PUSHBUTTON);
    EXPECT_EQ(SHORT2FROMMP(got[i].second), i % 2 == 0 ? TRUE : FALSE) << "by the pointer or not";
  }
  WinDestroyWindow(owner);
}

TEST_F(ButtonTest, CheckBoxes) {
  HWND autobox = make(WC_BUTTON, "Auto", BS_AUTOCHECKBOX, 50, 100, 120, 20, 11);
  HWND plain = make(WC_BUTTON, "Normal", BS_CHECKBOX, 50, 60, 120, 20, 300);
  HWND three = make(WC_BUTTON, "Three", BS_AUTO3STATE, 50, 20, 120, 20, 12);
  pump();
  click(autobox, 5, 10);
  EXPECT_EQ(SHORT1FROMMR(send(autobox, BM_QUERYCHECK)), 1);
  press(SC_SPACE);
  EXPECT_EQ(SHORT1FROMMR(send(autobox, BM_QUERYCHECK)), 0);
  EXPECT_EQ(codes(11), (std::vector<USHORT>{BN_CLICKED, BN_CLICKED}));
  // A plain check box tells, its owner decides.
  click(plain, 5, 10);
  EXPECT_EQ(SHORT1FROMMR(send(plain, BM_QUERYCHECK)), 0);
  EXPECT_EQ(codes(300), std::vector<USHORT>{BN_CLICKED});
  EXPECT_EQ(SHORT1FROMMR(send(plain, BM_SETCHECK, MPFROMSHORT(1))), 0);
  EXPECT_EQ(SHORT1FROMMR(send(plain, BM_QUERYCHECK)), 1);
  EXPECT_EQ(codes(300).size(), 1u) << "BM_SETCHECK does not notify";
  for (USHORT want : {1, 2, 0}) {
    click(three, 5, 10);
    EXPECT_EQ(SHORT1FROMMR(send(three, BM_QUERYCHECK)), want);
  }
}

TEST_F(ButtonTest, AutoRadioGroupsKeepOneChecked) {
  // Two groups: each starts with WS_GROUP; a push button ends the second.
  HWND a[3], b[2];
  const char* na[] = {"Program", "DLL Function", "None"};
  for (int i = 0; i < 3; ++i)
    a[i] = make(WC_BUTTON, na[i], BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), 20, 300 - 30 * i,
                150, 20, USHORT(271 + i));
  b[0] = make(WC_BUTTON, "Mono", BS_AUTORADIOBUTTON | WS_GROUP, 250, 300, 150, 20, 279);
  b[1] = make(WC_BUTTON, "Color", BS_AUTORADIOBUTTON, 250, 270, 150, 20, 280);
  HWND after = make(WC_BUTTON, "Later", BS_AUTORADIOBUTTON | WS_GROUP, 250, 200, 150, 20, 290);
  pump();
  auto checked = [](HWND* hs, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
      if (SHORT1FROMMR(WinSendMsg(hs[i], BM_QUERYCHECK, 0, 0))) out.push_back(i);
    return out;
  };
  click(b[1], 5, 10);
  for (int i : {0, 2, 1, 1}) {
    click(a[i], 5, 10);
    EXPECT_EQ(checked(a, 3), std::vector<int>{i});
    EXPECT_EQ(checked(b, 2), std::vector<int>{1}) << "the other group keeps its choice";
  }
  EXPECT_EQ(SHORT1FROMMR(send(after, BM_QUERYCHECK)), 0);
  EXPECT_EQ(sshort(send(a[2], BM_QUERYCHECKINDEX)), 1);
  EXPECT_EQ(sshort(send(after, BM_QUERYCHECKINDEX)), -1);
  EXPECT_EQ(count_of(272, BN_CLICKED), 2);
  // The space bar chooses too.
  WinSetFocus(HWND_DESKTOP, a[0]);
  press(SC_SPACE);
  EXPECT_EQ(checked(a, 3), std::vector<int>{0});
}

TEST_F(ButtonTest, PlainRadioButtonsLeaveTheCheckToTheOwner) {
  HWND r1 = make(WC_BUTTON, "Open", BS_RADIOBUTTON | WS_GROUP, 20, 100, 100, 20, 259);
  HWND r2 = make(WC_BUTTON, "Create", BS_RADIOBUTTON, 20, 70, 100, 20, 260);
  send(r1, BM_SETCHECK, MPFROMSHORT(1));
  pump();
  click(r2, 5, 10);
  EXPECT_EQ(SHORT1FROMMR(send(r1, BM_QUERYCHECK)), 1);
  EXPECT_EQ(SHORT1FROMMR(send(r2, BM_QUERYCHECK)), 0);
  EXPECT_EQ(codes(260), std::vector<USHORT>{BN_CLICKED});
}

TEST_F(ButtonTest, DisabledButtonsIgnoreThePointer) {
  HWND b = make(WC_BUTTON, "Off", BS_PUSHBUTTON | WS_DISABLED, 50, 50, 80, 28, 5);
  HWND c = make(WC_BUTTON, "Off", BS_AUTOCHECKBOX, 50, 150, 80, 28, 6);
  WinEnableWindow(c, FALSE);
  pump();
  click(b, 40, 14);
  click(c, 5, 14);
  EXPECT_TRUE(sink().commands.empty());
  EXPECT_EQ(SHORT1FROMMR(send(c, BM_QUERYCHECK)), 0);
  WinEnableWindow(c, TRUE);
  click(c, 5, 14);
  EXPECT_EQ(SHORT1FROMMR(send(c, BM_QUERYCHECK)), 1);
}

TEST_F(ButtonTest, MnemonicsAndDialogCodes) {
  HWND ok = make(WC_BUTTON, "~Ok", BS_PUSHBUTTON | BS_DEFAULT, 50, 50, 80, 28, 1);
  HWND cancel = make(WC_BUTTON, "Cancel", BS_PUSHBUTTON, 150, 50, 80, 28, 2);
  HWND radio = make(WC_BUTTON, "~Local", BS_AUTORADIOBUTTON, 50, 150, 80, 20, 3);
  HWND check = make(WC_BUTTON, "Tilde ~~ then ~x", BS_AUTOCHECKBOX, 50, 200, 200, 20, 4);
  EXPECT_TRUE(send(ok, WM_MATCHMNEMONIC, MPFROMCHAR('o')));
  EXPECT_TRUE(send(ok, WM_MATCHMNEMONIC, MPFROMCHAR('O')));
  EXPECT_FALSE(send(ok, WM_MATCHMNEMONIC, MPFROMCHAR('k')));
  EXPECT_FALSE(send(cancel, WM_MATCHMNEMONIC, MPFROMCHAR('c')));
  EXPECT_TRUE(send(check, WM_MATCHMNEMONIC, MPFROMCHAR('x')));
  EXPECT_FALSE(send(check, WM_MATCHMNEMONIC, MPFROMCHAR('~')));
  EXPECT_EQ(SHORT1FROMMR(send(ok, WM_QUERYDLGCODE)), DLGC_BUTTON | DLGC_PUSHBUTTON | DLGC_DEFAULT);
  EXPECT_EQ(SHORT1FROMMR(send(cancel, WM_QUERYDLGCODE)), DLGC_BUTTON | DLGC_PUSHBUTTON);
  send(cancel, BM_SETDEFAULT, TRUE);
  EXPECT_TRUE(SHORT1FROMMR(send(cancel, WM_QUERYDLGCODE)) & DLGC_DEFAULT);
  EXPECT_EQ(SHORT1FROMMR(send(radio, WM_QUERYDLGCODE)), DLGC_BUTTON | DLGC_RADIOBUTTON);
  EXPECT_EQ(SHORT1FROMMR(send(check, WM_QUERYDLGCODE)), DLGC_BUTTON | DLGC_CHECKBOX);
  EXPECT_TRUE(send(ok, BM_CLICK, FALSE));
  pump();
  EXPECT_EQ(sink().commands, std::vector<USHORT>{1});
}

}  // namespace
}  // namespace ctltest
