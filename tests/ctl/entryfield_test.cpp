// Entry fields: typing with the text limit, read-only fields, the editing
// keys and the selection, text set by the program, keys left to the owner.
#include "ctl_fixture.h"

namespace ctltest {
namespace {

constexpr USHORT kField = 200;

class FieldTest : public CtlTest {
 protected:
  HWND field = 0;
  HWND make_field(ULONG style = ES_MARGIN) {
    field = make(WC_ENTRYFIELD, "", style, 40, 200, 200, 16, kField);
    pump();
    click(field, 10, 8);
    sink().notes.clear();
    return field;
  }
};

TEST_F(FieldTest, TypingStopsAtTheLimit) {
  make_field();
  ASSERT_TRUE(send(field, EM_SETTEXTLIMIT, MPFROMSHORT(5)));
  EXPECT_EQ(sshort(send(field, EM_QUERYTEXTLIMIT)), 5);
  ULONG alarms = HeadlessQueryAlarmCount();
  type("abcdefg");
  EXPECT_EQ(text_of(field), "abcde");
  EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 2);
  EXPECT_EQ(count_of(kField, EN_CHANGE), 5);
  EXPECT_EQ(count_of(kField, EN_OVERFLOW), 2);
  // Room again after a deletion; a selection is replaced, so it makes room.
  press(SC_BACKSPACE);
  type("Z");
  EXPECT_EQ(text_of(field), "abcdZ");
  press_shifted(SC_HOME);
  type("q");
  EXPECT_EQ(text_of(field), "q");
  EXPECT_FALSE(send(field, EM_SETTEXTLIMIT, MPFROMSHORT(0)));
}

TEST_F(FieldTest, DefaultLimitIs32) {
  make_field();
  type(std::string(40, 'k'));
  EXPECT_EQ(text_of(field), std::string(ENTRYFIELD_DEFLIMIT, 'k'));
}

TEST_F(FieldTest, ReadOnlyRefusesEditingButNotTheCursor) {
  make_field();
  WinSetWindowText(field, const_cast<PSZ>("fixed"));
  EXPECT_FALSE(send(field, EM_SETREADONLY, TRUE));
  EXPECT_TRUE(send(field, EM_QUERYREADONLY));
  ULONG alarms = HeadlessQueryAlarmCount();
  sink().notes.clear();
  type("xy");
  press(SC_BACKSPACE);
  press(SC_DELETE);
  EXPECT_EQ(text_of(field), "fixed");
  EXPECT_EQ(count_of(kField, EN_CHANGE), 0);
  EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 4);
  press(SC_END);
  press_shifted(SC_LEFT);
  EXPECT_EQ(LONGFROMMR(send(field, EM_QUERYSEL)), MAKEULONG(4, 5));
  EXPECT_TRUE(send(field, EM_SETREADONLY, FALSE));
  type("!");
  EXPECT_EQ(text_of(field), "fixe!");
}

TEST_F(FieldTest, ReadOnlyStyleAtCreation) {
  make_field(ES_MARGIN | ES_READONLY);
  EXPECT_TRUE(send(field, EM_QUERYREADONLY));
  type("a");
  EXPECT_EQ(text_of(field), "");
}

TEST_F(FieldTest, EditingKeys) {
  make_field();
  type("hello world");
  struct Step {
    USHORT scan;
    bool shift;
    const char* then_type;
    const char* text;
  };
  const Step steps[] = {
      {SC_HOME, false, "", "hello world"},
      {SC_DELETE, false, "", "ello world"},
      {SC_RIGHT, false, "X", "eXllo world"},
      {SC_END, false, "", "eXllo world"},
      {SC_BACKSPACE, false, "", "eXllo worl"},
      {SC_LEFT, true, "D", "eXllo worD"},    // a selection of one, typed over
      {SC_INSERT, false, "", "eXllo worD"},  // overwrite from here
      {SC_HOME, false, "He", "Hello worD"},
  };
  for (const Step& s : steps) {
    if (s.shift)
      press_shifted(s.scan);
    else
      press(s.scan);
    type(s.then_type);
    EXPECT_EQ(text_of(field), s.text) << "after scan 0x" << std::hex << s.scan;
  }
}

TEST_F(FieldTest, ProgramTextIsKeptWholeAndReported) {
  make_field();
  std::string path(40, 'p');
  EXPECT_TRUE(WinSetWindowText(field, const_cast<PSZ>(path.c_str())));
  EXPECT_EQ(text_of(field), path) << "a text longer than the limit is not cut";
  EXPECT_EQ(WinQueryWindowTextLength(field), 40);
  EXPECT_EQ(count_of(kField, EN_CHANGE), 1);
  EXPECT_TRUE(send(field, EM_QUERYCHANGED));
  EXPECT_FALSE(send(field, EM_QUERYCHANGED));
  // Typing cannot make it longer still.
  press(SC_END);
  type("q");
  EXPECT_EQ(text_of(field), path);
  WinSetWindowText(field, const_cast<PSZ>(path.c_str()));
  EXPECT_EQ(count_of(kField, EN_CHANGE), 1) << "the same text is no change";
  char small[4];
  EXPECT_EQ(WinQueryWindowText(field, sizeof small, small), 3);
  EXPECT_STREQ(small, "ppp");
}

TEST_F(FieldTest, KeysTheFieldDoesNotUseGoToTheOwner) {
  make_field();
  press(SC_TAB);
  press(SC_NEWLINE);
  press(SC_ESCAPE);
  press(SC_UP);
  EXPECT_EQ(sink().chars, (std::vector<USHORT>{VK_TAB, VK_NEWLINE, VK_ESC, VK_UP}));
}

TEST_F(FieldTest, FocusSelectsAllAndClicksPlaceTheCursor) {
  make_field();
  type("abcdef");
  WinSetFocus(HWND_DESKTOP, top);
  WinSetFocus(HWND_DESKTOP, field);
  EXPECT_EQ(LONGFROMMR(send(field, EM_QUERYSEL)), MAKEULONG(0, 6));
  EXPECT_EQ(codes(kField), (std::vector<USHORT>{EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE,
                                                EN_CHANGE, EN_KILLFOCUS, EN_SETFOCUS}));
  // A click far right of the text puts the cursor at its end; a double click selects all.
  click(field, 190, 8);
  EXPECT_EQ(LONGFROMMR(send(field, EM_QUERYSEL)), MAKEULONG(6, 6));
  click(field, 3, 8);
  EXPECT_EQ(LONGFROMMR(send(field, EM_QUERYSEL)), MAKEULONG(0, 0));
  double_click(field, 50, 8);
  EXPECT_EQ(LONGFROMMR(send(field, EM_QUERYSEL)), MAKEULONG(0, 6));
  EXPECT_TRUE(send(field, EM_SETSEL, MPFROM2SHORT(1, 3)));
  EXPECT_TRUE(send(field, EM_CLEAR));
  EXPECT_EQ(text_of(field), "adef");
}

TEST_F(FieldTest, MarginGrowsTheWindowRoundTheText) {
  HWND with = make(WC_ENTRYFIELD, "", ES_MARGIN, 40, 100, 100, 16, 1);
  HWND without = make(WC_ENTRYFIELD, "", 0, 40, 50, 100, 16, 2);
  SWP a{}, b{};
  WinQueryWindowPos(with, &a);
  WinQueryWindowPos(without, &b);
  EXPECT_GT(a.cx, 100);
  EXPECT_EQ(a.cx - 100, a.cy - 16);
  EXPECT_EQ(40 - a.x, (a.cx - 100) / 2);
  EXPECT_EQ(100 - a.y, (a.cy - 16) / 2);
  EXPECT_EQ(b.cx, 100);
  EXPECT_EQ(b.cy, 16);
}

TEST_F(FieldTest, DisabledFieldIgnoresInput) {
  make_field();
  WinEnableWindow(field, FALSE);
  type("abc");
  EXPECT_EQ(text_of(field), "");
}

}  // namespace
}  // namespace ctltest
