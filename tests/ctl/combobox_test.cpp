// Drop-down combo boxes: the list's items reach the field, the field's
// changes are reported as CBN_EFCHANGE, the list drops down and goes away.
#include "ctl_fixture.h"

namespace ctltest {
namespace {

constexpr USHORT kCombo = 299;

class ComboTest : public CtlTest {
 protected:
  HWND combo = 0;
  SWP placed{};
  void SetUp() override {
    CtlTest::SetUp();
    // As the run-speed dialog has it: numbers 0 to 10.
    combo = make(WC_COMBOBOX, "", CBS_DROPDOWN | WS_TABSTOP, 40, 100, 88, 240, kCombo);
    for (int i = 0; i <= 10; ++i) {
      std::string n = std::to_string(i);
      EXPECT_EQ(sshort(send(combo, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(n.c_str()))), i);
    }
    pump();
    WinQueryWindowPos(combo, &placed);
    sink().notes.clear();
  }
  bool showing() const { return send(combo, CBM_ISLISTSHOWING) != 0; }
  // The button at the right end of the field, at the top of the combo box
  // however high it is now.
  void click_button() {
    SWP now{};
    WinQueryWindowPos(combo, &now);
    click(combo, now.cx - 8, now.cy - placed.cy / 2);
  }
};

TEST_F(ComboTest, ClosedItIsAsHighAsItsFieldWithTheSameTop) {
  EXPECT_FALSE(showing());
  EXPECT_LT(placed.cy, 60);
  EXPECT_EQ(placed.y + placed.cy, 100 + 240);
  EXPECT_EQ(sshort(send(combo, LM_QUERYITEMCOUNT)), 11);
}

TEST_F(ComboTest, SelectingAnItemFillsTheField) {
  EXPECT_TRUE(send(combo, LM_SELECTITEM, MPFROMSHORT(5), TRUE));
  EXPECT_EQ(text_of(combo), "5");
  EXPECT_EQ(codes(kCombo), (std::vector<USHORT>{CBN_EFCHANGE, CBN_LBSELECT}));
  EXPECT_EQ(sshort(send(combo, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST))), 5);
}

TEST_F(ComboTest, TypingAndProgramTextReportEfChange) {
  click(combo, 10, placed.cy / 2);
  type("12");
  EXPECT_EQ(text_of(combo), "12");
  EXPECT_EQ(count_of(kCombo, CBN_EFCHANGE), 2);
  EXPECT_TRUE(WinSetWindowText(combo, const_cast<PSZ>("7")));
  EXPECT_EQ(text_of(combo), "7");
  EXPECT_EQ(WinQueryWindowTextLength(combo), 1);
  EXPECT_EQ(count_of(kCombo, CBN_EFCHANGE), 3);
  // Entry field messages reach the field.
  EXPECT_TRUE(send(combo, EM_SETTEXTLIMIT, MPFROMSHORT(2)));
  press(SC_END);
  type("99");
  EXPECT_EQ(text_of(combo), "79");
}

TEST_F(ComboTest, TheListDropsDownAndAClickChooses) {
  click_button();
  ASSERT_TRUE(showing());
  EXPECT_EQ(count_of(kCombo, CBN_SHOWLIST), 1);
  SWP open{};
  WinQueryWindowPos(combo, &open);
  EXPECT_EQ(open.cy, 240);
  EXPECT_EQ(open.y + open.cy, placed.y + placed.cy);
  // The list under the field: a click on its fourth item ("3").
  HWND list = WinWindowFromID(combo, CBID_LIST);
  ASSERT_NE(list, 0u);
  LONG h = sshort(send(list, LM_QUERYITEMHEIGHT));
  SWP lp{};
  WinQueryWindowPos(list, &lp);
  click(list, 20, lp.cy - 2 - 3 * h - h / 2);
  EXPECT_EQ(text_of(combo), "3");
  EXPECT_FALSE(showing());
  EXPECT_EQ(count_of(kCombo, CBN_LBSELECT), 1);
  SWP closed{};
  WinQueryWindowPos(combo, &closed);
  EXPECT_EQ(closed.cy, placed.cy);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(combo, CBID_EDIT));
}

TEST_F(ComboTest, KeysStepThroughTheListAndOpenIt) {
  click(combo, 10, placed.cy / 2);
  press(SC_DOWN);
  EXPECT_EQ(text_of(combo), "0");
  press(SC_DOWN);
  press(SC_DOWN);
  EXPECT_EQ(text_of(combo), "2");
  press(SC_UP);
  EXPECT_EQ(text_of(combo), "1");
  press(SC_F1 + 3);  // F4
  EXPECT_TRUE(showing());
  press(SC_ESCAPE);
  EXPECT_FALSE(showing());
  EXPECT_TRUE(sink().chars.empty()) << "Esc closing the list is not the dialog's Esc";
  press(SC_ESCAPE);
  EXPECT_EQ(sink().chars, std::vector<USHORT>{VK_ESC}) << "with the list away, Esc goes on";
}

TEST_F(ComboTest, ButtonTogglesAndFocusElsewhereClosesIt) {
  HWND other = make(WC_ENTRYFIELD, "", ES_MARGIN, 300, 100, 100, 16, 5);
  click_button();
  EXPECT_TRUE(showing());
  click_button();
  EXPECT_FALSE(showing());
  click_button();
  click(other, 10, 8);
  EXPECT_FALSE(showing());
  EXPECT_TRUE(send(combo, CBM_SHOWLIST, TRUE));
  EXPECT_TRUE(showing());
}

}  // namespace
}  // namespace ctltest
