// List boxes driven as a user drives them: clicks, double clicks and keys,
// single and multiple selection, the notifications they give, searching,
// item handles, item height, scrolling and colours.
#include <cstring>

#include "ctl_fixture.h"

namespace ctltest {
namespace {

constexpr USHORT kList = 100;
constexpr LONG kBoxCy = 200, kBorder = 2;
const char* const kNames[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

class ListTest : public CtlTest {
 protected:
  HWND list = 0;

  HWND make_list(ULONG style, int n = 5, PVOID pres = nullptr) {
    list = make(WC_LISTBOX, "", style, 20, 100, 200, kBoxCy, kList, pres);
    for (int i = 0; i < n; ++i) send(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(kNames[i % 5]));
    pump();
    sink().notes.clear();
    return list;
  }
  LONG item_height() const { return sshort(send(list, LM_QUERYITEMHEIGHT)); }
  // The middle of item i (the first item shown is item 0).
  LONG item_y(int i) const { return kBoxCy - kBorder - item_height() * i - item_height() / 2; }
  void click_item(int i) { click(list, 40, item_y(i)); }
  SHORT first_selected() const { return sshort(send(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST))); }
  std::vector<SHORT> selection() const {
    std::vector<SHORT> out;
    for (SHORT i = LIT_FIRST; (i = sshort(send(list, LM_QUERYSELECTION, MPFROMSHORT(i)))) != LIT_NONE;)
      out.push_back(i);
    return out;
  }
};

TEST_F(ListTest, SingleSelectionFollowsClicksAndKeys) {
  make_list(0);
  click_item(2);
  EXPECT_EQ(selection(), std::vector<SHORT>{2});
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
  // The click gave the list the focus first, then selected.
  EXPECT_EQ(codes(kList), (std::vector<USHORT>{LN_SETFOCUS, LN_SELECT}));

  struct Step {
    USHORT scan;
    SHORT selected;
  };
  const Step steps[] = {
      {SC_DOWN, 3}, {SC_DOWN, 4}, {SC_DOWN, 4}, {SC_HOME, 0}, {SC_UP, 0}, {SC_END, 4}, {SC_PAGEUP, 0},
  };
  for (const Step& s : steps) {
    press(s.scan);
    EXPECT_EQ(selection(), std::vector<SHORT>{s.selected}) << "after scan 0x" << std::hex << s.scan;
  }
  // A letter goes to the next item that starts with it.
  type("d");
  EXPECT_EQ(selection(), std::vector<SHORT>{3});
  // One LN_SELECT per change of the selection, none for keys that changed nothing.
  EXPECT_EQ(count_of(kList, LN_SELECT), 1 + 5 + 1);
}

TEST_F(ListTest, MultipleSelectionTogglesByClickAndSpace) {
  make_list(LS_MULTIPLESEL);
  click_item(1);
  click_item(3);
  EXPECT_EQ(selection(), (std::vector<SHORT>{1, 3}));
  click_item(1);
  EXPECT_EQ(selection(), std::vector<SHORT>{3});
  // Keys move the cursor without selecting; the space bar toggles.
  press(SC_DOWN);
  EXPECT_EQ(selection(), std::vector<SHORT>{3});
  press(SC_SPACE);
  EXPECT_EQ(selection(), (std::vector<SHORT>{2, 3}));
  press(SC_SPACE);
  EXPECT_EQ(selection(), std::vector<SHORT>{3});
  EXPECT_EQ(count_of(kList, LN_SELECT), 5);
}

// Extended selection, as the program's list windows use it. Every case
// starts from items 1 and 3 selected by a click on 1 and a Ctrl+click on 3
// (the anchor is 3), then clicks once; a Shift+click on item 0 after it shows
// where the anchor went.
TEST_F(ListTest, ExtendedSelectionClicksAsDesktopListsDo) {
  struct Case {
    const char* what;
    USHORT mods;  // KC_CTRL, KC_SHIFT held during the click
    int item;
    std::vector<SHORT> after;
    std::vector<SHORT> after_shift_click_on_0;
  };
  const Case cases[] = {
      {"plain on a highlighted item", 0, 3, {3}, {0, 1, 2, 3}},
      {"plain on an item not highlighted", 0, 2, {2}, {0, 1, 2}},
      {"Ctrl on a highlighted item", KC_CTRL, 1, {3}, {0, 1}},
      {"Ctrl on an item not highlighted", KC_CTRL, 4, {1, 3, 4}, {0, 1, 2, 3, 4}},
      {"Shift on a highlighted item", KC_SHIFT, 1, {1, 2, 3}, {0, 1, 2, 3}},
      {"Shift on an item not highlighted", KC_SHIFT, 4, {3, 4}, {0, 1, 2, 3}},
      {"Ctrl+Shift on an item not highlighted", KC_CTRL | KC_SHIFT, 0, {0, 1, 2, 3}, {0, 1, 2, 3}},
  };
  auto click_with = [&](USHORT mods, int i) {
    if (mods & KC_CTRL) key(SC_LCTRL, true);
    if (mods & KC_SHIFT) key(SC_LSHIFT, true);
    click_item(i);
    if (mods & KC_SHIFT) key(SC_LSHIFT, false);
    if (mods & KC_CTRL) key(SC_LCTRL, false);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_list(LS_MULTIPLESEL | LS_EXTENDEDSEL);
    click_with(0, 1);
    click_with(KC_CTRL, 3);
    ASSERT_EQ(selection(), (std::vector<SHORT>{1, 3}));
    sink().notes.clear();
    click_with(c.mods, c.item);
    EXPECT_EQ(selection(), c.after);
    EXPECT_EQ(count_of(kList, LN_SELECT), 1) << "one LN_SELECT for the click";
    click_with(KC_SHIFT, 0);
    EXPECT_EQ(selection(), c.after_shift_click_on_0);
    WinDestroyWindow(list);
    sink().notes.clear();
  }

  make_list(LS_MULTIPLESEL | LS_EXTENDEDSEL);
  // A click on the one item selected changes nothing and says nothing.
  click_item(2);
  sink().notes.clear();
  click_item(2);
  EXPECT_EQ(selection(), std::vector<SHORT>{2});
  EXPECT_EQ(count_of(kList, LN_SELECT), 0);
  // Dragging with the button down stretches the run from the press.
  move_to(list, 40, item_y(1));
  button(true);
  move_to(list, 40, item_y(2));
  move_to(list, 40, item_y(3));
  button(false);
  EXPECT_EQ(selection(), (std::vector<SHORT>{1, 2, 3}));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the release gives the pointer back";
  HeadlessAdvanceClock(1000);
  // The keys are those of multiple selection: the cursor moves, the space
  // bar toggles, and a Shift+click then runs from the item it toggled.
  press(SC_DOWN);
  press(SC_DOWN);
  EXPECT_EQ(selection(), (std::vector<SHORT>{1, 2, 3}));
  press(SC_SPACE);
  EXPECT_EQ(selection(), (std::vector<SHORT>{1, 2, 3, 4}));
  press(SC_SPACE);
  EXPECT_EQ(selection(), (std::vector<SHORT>{1, 2, 3}));
  key(SC_LSHIFT, true);
  click_item(2);
  key(SC_LSHIFT, false);
  EXPECT_EQ(selection(), (std::vector<SHORT>{2, 3, 4}));
}

TEST_F(ListTest, EnterAndDoubleClickReportEnter) {
  for (ULONG style : {ULONG(0), ULONG(LS_MULTIPLESEL), ULONG(LS_MULTIPLESEL | LS_EXTENDEDSEL)}) {
    SCOPED_TRACE(style);
    make_list(style);
    click_item(0);
    press(SC_NEWLINE);
    EXPECT_EQ(count_of(kList, LN_ENTER), 1);
    EXPECT_TRUE(sink().chars.empty()) << "Enter is the list's, not the owner's";
    // A double click on an item selects it and reports LN_ENTER, even where
    // its first click toggled it off.
    double_click(list, 40, item_y(0));
    EXPECT_EQ(count_of(kList, LN_ENTER), 2);
    EXPECT_EQ(first_selected(), 0);
    WinDestroyWindow(list);
    sink().notes.clear();
  }
}

TEST_F(ListTest, ProgramSelectionNotifiesOnlyOnChange) {
  make_list(0);
  EXPECT_TRUE(send(list, LM_SELECTITEM, MPFROMSHORT(1), TRUE));
  EXPECT_TRUE(send(list, LM_SELECTITEM, MPFROMSHORT(1), TRUE));
  EXPECT_EQ(count_of(kList, LN_SELECT), 1);
  EXPECT_TRUE(send(list, LM_SELECTITEM, MPFROMSHORT(3), TRUE));
  EXPECT_EQ(selection(), std::vector<SHORT>{3});
  EXPECT_TRUE(send(list, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), FALSE));
  EXPECT_EQ(first_selected(), LIT_NONE);
  EXPECT_FALSE(send(list, LM_SELECTITEM, MPFROMSHORT(9), TRUE));
  EXPECT_EQ(count_of(kList, LN_SELECT), 3);
}

TEST_F(ListTest, SearchString) {
  make_list(0, 0);
  for (const char* t : {"Save", "Login", "Logout", "login"})
    send(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t));
  struct Case {
    USHORT flags;
    SHORT start;
    const char* text;
    SHORT found;
  };
  const Case cases[] = {
      {LSS_CASESENSITIVE, LIT_FIRST, "Login", 1},
      {LSS_CASESENSITIVE, LIT_FIRST, "login", 3},  // whole text, exact case
      {LSS_CASESENSITIVE, LIT_FIRST, "Log", LIT_NONE},
      {LSS_CASESENSITIVE, LIT_FIRST, "LOGIN", LIT_NONE},
      {0, LIT_FIRST, "LOGIN", 1},          // case ignored
      {0, 1, "login", 3},                  // from behind the start
      {LSS_CASESENSITIVE, 1, "Login", 1},  // wraps round to the start itself
      {LSS_CASESENSITIVE | LSS_PREFIX, LIT_FIRST, "Log", 1},
      {LSS_CASESENSITIVE | LSS_PREFIX, 1, "Log", 2},
      {LSS_SUBSTRING, LIT_FIRST, "OUT", 2},
      {LSS_CASESENSITIVE, LIT_FIRST, "", LIT_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sshort(send(list, LM_SEARCHSTRING, MPFROM2SHORT(c.flags, c.start), MPFROMP(c.text))), c.found)
        << c.text << " flags " << c.flags << " from " << c.start;
  EXPECT_EQ(sshort(send(list, LM_SEARCHSTRING, MPFROM2SHORT(0, LIT_FIRST), 0)), LIT_ERROR);
}

TEST_F(ListTest, ItemsTextsAndHandles) {
  make_list(0, 0);
  // The index travels zero-extended in mp1: LIT_END is 0xFFFF there.
  EXPECT_EQ(sshort(send(list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP("Mike"))), 0);
  EXPECT_EQ(sshort(send(list, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP("Kilo"))), 0);
  EXPECT_EQ(sshort(send(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP("lima"))), 1);
  EXPECT_EQ(sshort(send(list, LM_INSERTITEM, MPFROMSHORT(77), MPFROMP("Zulu"))),
            3);  // beyond the end: appended
  EXPECT_EQ(sshort(send(list, LM_INSERTITEM, MPFROMSHORT(0), 0)), LIT_ERROR);
  const char* order[] = {"Kilo", "lima", "Mike", "Zulu"};
  ASSERT_EQ(sshort(send(list, LM_QUERYITEMCOUNT)), 4);
  for (SHORT i = 0; i < 4; ++i) {
    char buf[32];
    EXPECT_EQ(sshort(send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf))),
              SHORT(strlen(order[i])));
    EXPECT_STREQ(buf, order[i]);
    EXPECT_EQ(sshort(send(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i))), SHORT(strlen(order[i])));
  }
  char small[3];
  EXPECT_EQ(sshort(send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof small), MPFROMP(small))), 2);
  EXPECT_STREQ(small, "Ki");
  EXPECT_EQ(sshort(send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(9, sizeof small), MPFROMP(small))), 0);
  EXPECT_STREQ(small, "");

  // Handles are pointer-sized: a record pointer survives.
  int record = 0;
  EXPECT_EQ(send(list, LM_QUERYITEMHANDLE, MPFROMSHORT(2)), 0u);
  EXPECT_TRUE(send(list, LM_SETITEMHANDLE, MPFROMSHORT(2), MPFROMP(&record)));
  EXPECT_EQ(PVOIDFROMMR(send(list, LM_QUERYITEMHANDLE, MPFROMSHORT(2))), &record);
  EXPECT_FALSE(send(list, LM_SETITEMHANDLE, MPFROMSHORT(4), MPFROMP(&record)));
  // The handle moves with its item.
  send(list, LM_INSERTITEM, MPFROMSHORT(0), MPFROMP("Juliett"));
  EXPECT_EQ(PVOIDFROMMR(send(list, LM_QUERYITEMHANDLE, MPFROMSHORT(3))), &record);

  EXPECT_TRUE(send(list, LM_SETITEMTEXT, MPFROMSHORT(3), MPFROMP("Mike 2")));
  EXPECT_EQ(
      sshort(send(list, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP("Mike 2"))), 3);
  EXPECT_EQ(sshort(send(list, LM_DELETEITEM, MPFROMSHORT(0))), 4);
  EXPECT_EQ(sshort(send(list, LM_DELETEITEM, MPFROMSHORT(4))), LIT_ERROR);
  EXPECT_TRUE(send(list, LM_DELETEALL));
  EXPECT_EQ(sshort(send(list, LM_QUERYITEMCOUNT)), 0);
  EXPECT_EQ(sshort(send(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST))), LIT_NONE);
}

TEST_F(ListTest, ItemHeightPlacesItems) {
  make_list(0);
  EXPECT_FALSE(send(list, LM_SETITEMHEIGHT, MPFROMLONG(0)));
  EXPECT_FALSE(send(list, LM_SETITEMHEIGHT, MPFROMLONG(256)));
  ASSERT_TRUE(send(list, LM_SETITEMHEIGHT, MPFROMLONG(40)));
  EXPECT_EQ(item_height(), 40);
  // 45 pels below the top is inside the second item of 40 pels.
  click(list, 40, kBoxCy - kBorder - 45);
  EXPECT_EQ(first_selected(), 1);
}

TEST_F(ListTest, DefaultItemHeightFollowsTheFont) {
  const char font[] = "10.System Monospaced";
  alignas(4) unsigned char pres[64] = {};
  ULONG id = PP_FONTNAMESIZE, cb = sizeof font, total = 8 + cb;
  std::memcpy(pres, &total, 4);
  std::memcpy(pres + 4, &id, 4);
  std::memcpy(pres + 8, &cb, 4);
  std::memcpy(pres + 12, font, cb);
  make_list(0, 5, pres);
  HPS hps = WinGetPS(list);
  FONTMETRICS fm{};
  ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
  WinReleasePS(hps);
  EXPECT_STREQ(fm.szFacename, "System Monospaced");
  EXPECT_EQ(item_height(), fm.lMaxBaselineExt + 2);
}

TEST_F(ListTest, KeyboardScrollsTheListToTheCursor) {
  make_list(0, 40);
  EXPECT_EQ(sshort(send(list, LM_QUERYTOPINDEX)), 0);
  click_item(0);
  press(SC_END);
  EXPECT_EQ(first_selected(), 39);
  SHORT top_index = sshort(send(list, LM_QUERYTOPINDEX));
  LONG shown = (kBoxCy - 2 * kBorder) / item_height();
  EXPECT_EQ(top_index, 40 - shown);
  press(SC_HOME);
  EXPECT_EQ(sshort(send(list, LM_QUERYTOPINDEX)), 0);
}

// The child scroll bar of a list box with the given orientation.
HWND scroll_bar_of(HWND list, bool vertical) {
  HENUM e = WinBeginEnumWindows(list);
  HWND found = 0;
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) {
    char cls[8] = {};
    WinQueryClassName(h, sizeof cls, cls);
    bool vert = (WinQueryWindowULong(h, QWL_STYLE) & SBS_VERT) != 0;
    if (std::string(cls) == WC_SCROLLBAR && vert == vertical) found = h;
  }
  WinEndEnumWindows(e);
  return found;
}

TEST_F(ListTest, HorizontalScrollBarScrollsLongItems) {
  make_list(LS_HORZSCROLL, 0);
  std::string wide = "W" + std::string(80, 'x') + "END";
  send(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(wide.c_str()));
  pump();
  HWND hbar = scroll_bar_of(list, false);
  ASSERT_NE(hbar, 0u);
  EXPECT_EQ(scroll_bar_of(make(WC_LISTBOX, "", 0, 300, 100, 100, 100, 101), false), 0u)
      << "without LS_HORZSCROLL there is none";
  SWP bar{};
  WinQueryWindowPos(hbar, &bar);
  EXPECT_GT(SHORT2FROMMR(send(hbar, SBM_QUERYRANGE)), 0) << "the text is wider than the list";
  // Ink in the first pels of the item's row: whatever differs from the
  // row's ground (taken right of the text).
  auto row_ink = [&] {
    uint32_t ground = pel(list, 150, item_y(0) + 6);
    int ink = 0;
    for (LONG x = kBorder; x < kBorder + 12; ++x)
      for (LONG y = item_y(0) - 4; y <= item_y(0) + 4; ++y) ink += pel(list, x, y) != ground;
    return ink;
  };
  SHORT range = SHORT(SHORT2FROMMR(send(hbar, SBM_QUERYRANGE)));
  int before = row_ink();
  EXPECT_GT(before, 0);
  // Click the right arrow three times.
  for (int i = 0; i < 3; ++i) click(hbar, bar.cx - 4, bar.cy / 2);
  SHORT pos = sshort(send(hbar, SBM_QUERYPOS));
  EXPECT_GT(pos, 0);
  EXPECT_NE(row_ink(), before) << "the row moved to the left";
  // The thumb (a third of the shaft, near its left end) dragged to the
  // right end: the end of the text.
  move_to(hbar, 40, bar.cy / 2);
  button(true);
  move_to(hbar, bar.cx + 100, bar.cy / 2);
  button(false);
  EXPECT_EQ(sshort(send(hbar, SBM_QUERYPOS)), range);
  // The shaft left of the thumb: a page to the left.
  click(hbar, bar.cy + 2, bar.cy / 2);
  pos = sshort(send(hbar, SBM_QUERYPOS));
  EXPECT_LT(pos, range);
  EXPECT_GT(pos, 0);
  // The keyboard scrolls too: Left back to the start, Right on.
  WinSetFocus(HWND_DESKTOP, list);
  for (int i = 0; i < 200 && sshort(send(hbar, SBM_QUERYPOS)) > 0; ++i) press(SC_LEFT);
  EXPECT_EQ(sshort(send(hbar, SBM_QUERYPOS)), 0);
  EXPECT_EQ(row_ink(), before);
  press(SC_RIGHT);
  EXPECT_GT(sshort(send(hbar, SBM_QUERYPOS)), 0);
}

TEST_F(ListTest, VerticalScrollBarPagesThroughTheList) {
  make_list(0, 40);
  HWND vbar = scroll_bar_of(list, true);
  ASSERT_NE(vbar, 0u);
  SWP bar{};
  WinQueryWindowPos(vbar, &bar);
  click(vbar, bar.cx / 2, 4);  // the down arrow is at the bottom end
  EXPECT_EQ(sshort(send(list, LM_QUERYTOPINDEX)), 1);
  click(vbar, bar.cx / 2, bar.cy / 4);  // the shaft below the thumb: a page down
  EXPECT_GT(sshort(send(list, LM_QUERYTOPINDEX)), 2);
  click(vbar, bar.cx / 2, bar.cy - 4);  // up arrow
  click(vbar, bar.cx / 2, bar.cy - 4);
  click(vbar, bar.cx / 2, bar.cy - 30);  // shaft above the thumb: a page up
  EXPECT_EQ(sshort(send(list, LM_QUERYTOPINDEX)), 0);
}

TEST_F(ListTest, ColoursComeFromPresentationParameters) {
  make_list(0);
  // Red items on black; selected ones black on red.
  LONG back = CLR_BLACK, fore = CLR_RED;
  WinSetPresParam(list, PP_BACKGROUNDCOLORINDEX, 4, &back);
  WinSetPresParam(list, PP_HILITEFOREGROUNDCOLORINDEX, 4, &back);
  WinSetPresParam(list, PP_FOREGROUNDCOLORINDEX, 4, &fore);
  WinSetPresParam(list, PP_HILITEBACKGROUNDCOLORINDEX, 4, &fore);
  send(list, LM_SELECTITEM, MPFROMSHORT(1), TRUE);
  pump();
  // The ground right of the texts, and some ink in the text of each row.
  EXPECT_EQ(pel(list, 150, item_y(0)), 0x000000u);
  EXPECT_EQ(pel(list, 150, item_y(1)), 0xFF0000u);
  auto has = [&](int row, uint32_t rgb) {
    for (LONG x = 4; x < 60; ++x)
      for (LONG y = item_y(row) - 5; y <= item_y(row) + 5; ++y)
        if (pel(list, x, y) == rgb) return true;
    return false;
  };
  EXPECT_TRUE(has(0, 0xFF0000));
  EXPECT_TRUE(has(1, 0x000000));
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST_F(ListTest, FontChangeOfAnAncestorReachesTheList) {
  make_list(LS_HORZSCROLL, 0);
  std::string wide(60, 'm');
  send(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(wide.c_str()));
  HWND hbar = scroll_bar_of(list, false);
  SHORT before = SHORT(SHORT2FROMMR(send(hbar, SBM_QUERYRANGE)));
  const char big[] = "20.System Monospaced";
  ASSERT_TRUE(WinSetPresParam(top, PP_FONTNAMESIZE, sizeof big, const_cast<char*>(big)));
  SHORT after = SHORT(SHORT2FROMMR(send(hbar, SBM_QUERYRANGE)));
  EXPECT_GT(after, before) << "the wider font makes the text wider to scroll";
}

}  // namespace
}  // namespace ctltest
