// Group window arrangement and the Windows menu: minimize and cascade, on
// command and after every resize, the menu's window items and choosing one.
#include "shell_fixture.h"
#include "messages.h"

namespace {

class ArrangeTest : public shelltest::ShellTest {
 protected:
  // The frames the arrangement moves, front to back.
  std::vector<HWND> group_windows() {
    std::vector<HWND> out;
    HENUM e = WinBeginEnumWindows(app()->hwndClient);
    for (HWND h; (h = WinGetNextWindow(e)) != 0;) {
      HWND c = WinWindowFromID(h, FID_CLIENT);
      if (c != pl()->hwndGroups && c != pl()->hwndAllCases) out.push_back(h);
    }
    WinEndEnumWindows(e);
    return out;
  }
  static SWP pos(HWND h) {
    SWP s{};
    WinQueryWindowPos(h, &s);
    return s;
  }
  static bool minimized(HWND h) { return (WinQueryWindowULong(h, QWL_STYLE) & WS_MINIMIZED) != 0; }
  void resize(SHORT cx, SHORT cy) {
    WinSetWindowPos(app()->hwndFrame, 0, 0, 0, cx, cy, SWP_SIZE);
    pump();
  }
  HWND windows_menu() {
    MENUITEM mi{};
    WinSendMsg(menu_bar(), MM_QUERYITEM, MPFROM2SHORT(IDM_WINDOWS, FALSE), MPFROMP(&mi));
    return mi.hwndSubMenu;
  }
  // The window items of the Windows menu, 6001 upwards.
  std::vector<std::string> window_items() {
    std::vector<std::string> out;
    for (USHORT id = IDM_WINDOWSEP + 1;; ++id) {
      CHAR sz[100] = {};
      if (!WinSendMsg(windows_menu(), MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof sz), MPFROMP(sz))) break;
      out.push_back(sz);
    }
    return out;
  }
  void two_groups_and_clipboard() {
    run_program();
    add_case("G1", "C1");
    add_case("G2", "C2");
    ASSERT_NE(case_list("G1"), 0u);
    ASSERT_NE(case_list("G2"), 0u);
  }
};

TEST_F(ArrangeTest, CascadePlacesTheGroupWindowsInZOrderTwentyPelsApart) {
  two_groups_and_clipboard();
  std::vector<HWND> order = group_windows();
  ASSERT_EQ(order.size(), 3u);  // G1's, G2's and the clipboard's
  LONG y0 = pos(frame_of(pl()->hwndGroups)).y - 152;
  command(IDM_CASCADEALL);
  EXPECT_EQ(app()->fCascade, 1);
  for (size_t k = 0; k < order.size(); ++k) {
    SWP s = pos(order[k]);
    EXPECT_EQ(s.x, 30 + 20 * LONG(k)) << k;
    EXPECT_EQ(s.y, y0 - 20 * LONG(k)) << k;
    EXPECT_EQ(s.cx, 200);
    EXPECT_EQ(s.cy, 142);
  }
  // The groups list and the hidden all-cases list stay where they are.
  EXPECT_FALSE(WinIsWindowVisible(frame_of(pl()->hwndAllCases)));
  answer(77, MBID_NO);
}

TEST_F(ArrangeTest, ResizingRepeatsTheLastArrangementAndCentresTheGroupsList) {
  two_groups_and_clipboard();
  command(IDM_MINIMIZEALL);
  EXPECT_EQ(app()->fCascade, 0);
  std::vector<HWND> wins = group_windows();
  for (HWND h : wins) EXPECT_TRUE(minimized(h));
  // A window restored by hand is minimized again by the next resize.
  WinSetWindowPos(wins[0], 0, 0, 0, 0, 0, SWP_RESTORE);
  EXPECT_FALSE(minimized(wins[0]));
  resize(700, 500);
  for (HWND h : wins) EXPECT_TRUE(minimized(h));
  EXPECT_EQ(app()->fCascade, 0);  // the resize does not change the choice
  // Cascade after minimize leaves the minimized ones alone.
  HWND restored = wins[1];
  WinSetWindowPos(restored, 0, 0, 0, 0, 0, SWP_RESTORE);
  command(IDM_CASCADEALL);
  EXPECT_EQ(pos(restored).x, 30);
  EXPECT_TRUE(minimized(wins[0]));
  EXPECT_TRUE(minimized(wins[2]));
  // And later resizes cascade again.
  WinSetWindowPos(restored, 0, 300, 10, 0, 0, SWP_MOVE);
  resize(800, 560);
  EXPECT_EQ(pos(restored).x, 30);
  // The groups list: centred, 10 pels under the client's top edge.
  RECTL rc{};
  WinQueryWindowRect(app()->hwndClient, &rc);
  SWP g = pos(frame_of(pl()->hwndGroups));
  EXPECT_EQ(g.x, (rc.xRight - g.cx) / 2);
  EXPECT_EQ(g.y, rc.yTop - g.cy - 10);
  answer(77, MBID_NO);
}

TEST_F(ArrangeTest, TheWindowsMenuListsEveryFrameButTheHiddenCasesListOnce) {
  two_groups_and_clipboard();
  std::vector<std::string> expected;
  HENUM e = WinBeginEnumWindows(app()->hwndClient);
  int n = 0;
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) {
    if (WinWindowFromID(h, FID_CLIENT) == pl()->hwndAllCases) continue;
    expected.push_back("~" + std::to_string(++n) + " " + text_of(h));
  }
  WinEndEnumWindows(e);
  init_menu();
  std::vector<std::string> items = window_items();
  EXPECT_EQ(items, expected);
  EXPECT_EQ(items.size(), 4u);
  for (const char* title : {"Product Level Groups", "Clipboard Cases", "G1", "G2"})
    EXPECT_NE(std::find_if(items.begin(), items.end(),
                           [&](const std::string& s) { return s.substr(s.find(' ') + 1) == title; }),
              items.end())
        << title;
  for (const std::string& s : items) EXPECT_EQ(s.find("Test Cases"), std::string::npos);
  // Opening it again gives the same items, not twice as many.
  init_menu();
  EXPECT_EQ(window_items(), items);
  answer(77, MBID_NO);
}

TEST_F(ArrangeTest, ChoosingAWindowItemFocusesTheFirstWindowWhoseTitleItHolds) {
  run_program();
  add_case("Test 2", "C2");
  add_case("Test", "C1");
  HWND test = frame_of(case_list("Test")), test2 = frame_of(case_list("Test 2"));
  WinSetWindowPos(test2, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  WinSetWindowPos(test, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  init_menu();
  std::vector<std::string> items = window_items();
  USHORT id = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].find("Test 2") != std::string::npos) id = USHORT(IDM_WINDOWSEP + 1 + i);
  ASSERT_NE(id, 0);
  // "Test" occurs in "~n Test 2" and comes first in the z-order.
  command(id);
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  EXPECT_TRUE(focus == test || WinIsChild(focus, test));
  EXPECT_TRUE(minimized(test2));
  // Its own window first: the minimized one is restored.
  WinSetWindowPos(test2, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  command(id);
  focus = WinQueryFocus(HWND_DESKTOP);
  EXPECT_TRUE(focus == test2 || WinIsChild(focus, test2));
  EXPECT_FALSE(minimized(test2));
  answer(77, MBID_NO);
}

TEST_F(ArrangeTest, PictureOfTheMainWindowWithThreeGroupsCascaded) {
  run_program();
  add_case("Login", "Valid user");
  add_case("Login", "Wrong password");
  add_case("Printing", "One page");
  add_case("Printing", "Landscape");
  add_case("Search", "Whole words");
  add_case("Search", "Not found");
  command(IDM_CASCADEALL);
  click_item(pl()->hwndGroups, 1);
  picture("main_window_three_groups.png");
  // The Object menu open, Record selected.
  with(SC_LALT, scan_of('o'));
  press(SC_DOWN);
  press(SC_DOWN);
  picture("menu_object_open.png");
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu_bar(), MM_QUERYSELITEMID, MPFROM2SHORT(0, TRUE), 0)), IDM_RECORD);
  EXPECT_FALSE(enabled(IDM_RECORD));  // a group is selected

  press(SC_ESCAPE);
  press(SC_ESCAPE);
  answer(77, MBID_NO);
}

}  // namespace
