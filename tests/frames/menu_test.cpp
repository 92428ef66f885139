// Menus: the system's real menu bar (resource 1) on a frame; attributes
// searched through the tree; WM_INITMENU before a pull-down opens;
// WM_COMMAND on a choice by pointer and by keyboard (F10, Alt, mnemonics,
// arrows); disabled items; the Windows menu's run-time items.
#include "frames_fixture.h"

namespace frametest {
namespace {

constexpr ULONG kMainFlags = 0x0008CC3F;

class MenuTest : public FrameTest {
 protected:
  HWND frame = 0, client = 0, bar = 0;

  void SetUp() override {
    FrameTest::SetUp();
    frame = std_window(kMainFlags, &client, "QUINTARO !");
    ASSERT_NE(frame, 0u);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, SHORT(kCx), SHORT(kCy),
                    SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    WinSetFocus(HWND_DESKTOP, client);
    bar = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(bar, 0u);
    pump();
    sink().msgs.clear();
  }

  HWND submenu(HWND menu, USHORT id) {
    MENUITEM mi{};
    if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), MPFROMP(&mi))) return 0;
    return mi.hwndSubMenu;
  }
  // The middle of item `id` of `menu`, in the menu's coordinates.
  POINTL middle(HWND menu, USHORT id) {
    RECTL r{};
    EXPECT_TRUE(WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r)));
    return POINTL{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
  }
  void click_item(HWND menu, USHORT id) {
    POINTL p = middle(menu, id);
    click(menu, p.x, p.y);
  }
  USHORT attr(USHORT id, USHORT mask) {
    return SHORT1FROMMR(WinSendMsg(bar, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(mask)));
  }
  // Whether a key went down for the client (Alt goes down before a lone
  // Alt release enters the menu, and a key that ends the menu comes up
  // there afterwards).
  bool chars_reached_client() const {
    for (const Msg& m : of(WM_CHAR))
      if (!(SHORT1FROMMP(m.mp1) & KC_KEYUP) && SHORT2FROMMP(m.mp2) != VK_ALT) return true;
    return false;
  }
};

TEST_F(MenuTest, AttributesAreSetThroughTheWholeTree) {
  // What UTL_ENABLEMENUITEM and UTL_CHECKMENUITEM send.
  EXPECT_TRUE(
      WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5012, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
  EXPECT_EQ(attr(5012, MIA_DISABLED), MIA_DISABLED);
  EXPECT_TRUE(
      WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5041, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
  EXPECT_EQ(attr(5041, MIA_CHECKED | MIA_DISABLED), MIA_CHECKED);
  // Deep in the tree: Setup > Record Delay > 5 Seconds.
  EXPECT_TRUE(
      WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5201, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
  EXPECT_EQ(attr(5201, MIA_CHECKED), MIA_CHECKED);
  EXPECT_TRUE(WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5012, TRUE), MPFROM2SHORT(MIA_DISABLED, 0)));
  EXPECT_EQ(attr(5012, MIA_DISABLED), 0);
  // Without the search only the bar's own items are found.
  EXPECT_FALSE(WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5012, FALSE), MPFROM2SHORT(MIA_DISABLED, 0)));
  EXPECT_FALSE(WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(4999, TRUE), MPFROM2SHORT(MIA_DISABLED, 0)));
  char buf[81] = {};
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(5005, sizeof buf), MPFROMP(buf))),
            12);
  EXPECT_STREQ(buf, "~2.  Save\tF2");
  // A small buffer gets what fits and its NUL.
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(5005, sizeof small), MPFROMP(small))),
            4);
  EXPECT_STREQ(small, "~2. ");
  MENUITEM mi{};
  EXPECT_TRUE(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(5020, FALSE), MPFROMP(&mi)));
  EXPECT_NE(mi.hwndSubMenu, 0u);
  EXPECT_TRUE(mi.afStyle & MIS_SUBMENU);
  EXPECT_EQ(mi.iPosition, 3);
  EXPECT_FALSE(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(5020, FALSE), 0));
}

// The Windows menu refresh of the main window: old window items go, new
// ones are added at the end; done twice, the items are not doubled.
TEST_F(MenuTest, WindowsMenuItemsAreInsertedAndDeleted) {
  HWND windows = submenu(bar, 5020);
  ASSERT_NE(windows, 0u);
  SHORT base = SHORT(SHORT1FROMMR(WinSendMsg(windows, MM_QUERYITEMCOUNT, 0, 0)));
  const char* titles[] = {"~1 Product Level Groups", "~2 Smoke", "~3 Clipboard Cases"};
  for (int round = 0; round < 2; ++round) {
    for (USHORT id = 6001;; ++id) {
      MENUITEM probe{};
      if (!WinSendMsg(windows, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&probe))) break;
      WinSendMsg(windows, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), 0);
    }
    for (USHORT n = 1; n <= 3; ++n) {
      MENUITEM mi{MIT_END, MIS_TEXT, 0, USHORT(6000 + n), 0, 0};
      SHORT pos =
          SHORT(SHORT1FROMMR(WinSendMsg(windows, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(titles[n - 1]))));
      EXPECT_EQ(pos, base + n - 1);
    }
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(windows, MM_QUERYITEMCOUNT, 0, 0))), base + 3);
  }
  char buf[81] = {};
  WinSendMsg(windows, MM_QUERYITEMTEXT, MPFROM2SHORT(6002, 80), MPFROMP(buf));
  EXPECT_STREQ(buf, "~2 Smoke");
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(windows, MM_ITEMIDFROMPOSITION, MPFROMSHORT(base), 0))), 6001);
  // Choosing one of them by pointer sends its id.
  click_item(bar, 5020);
  ASSERT_TRUE(WinIsWindowVisible(windows));
  click_item(windows, 6003);
  pump();
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0], 6003);
}

TEST_F(MenuTest, PointerOpensPullDownAfterInitMenuAndChooses) {
  HWND edit = submenu(bar, 5010);
  // The application disables Paste when the pull-down is about to open, as
  // the main window's menu refresh does.
  sink().hook = [&](HWND, USHORT msg, MPARAM, MPARAM mp2, bool*) -> MRESULT {
    if (msg == WM_INITMENU && HWNDFROMMP(mp2) == edit)
      WinSendMsg(HWNDFROMMP(mp2), MM_SETITEMATTR, MPFROM2SHORT(5013, TRUE),
                 MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    return 0;
  };
  click_item(bar, 5010);
  auto inits = of(WM_INITMENU);
  ASSERT_EQ(inits.size(), 2u);  // the menu bar entering menu mode, then the pull-down
  EXPECT_EQ(HWNDFROMMP(inits[0].mp2), bar);
  EXPECT_EQ(SHORT1FROMMP(inits[1].mp1), 5010);
  EXPECT_EQ(HWNDFROMMP(inits[1].mp2), edit);
  EXPECT_TRUE(WinIsWindowVisible(edit));
  // The pull-down hangs under its item.
  RECTL er = screen_rect(edit), br = screen_rect(bar);
  EXPECT_EQ(er.yTop, br.yBottom + 1);
  // A disabled item is not chosen; the menu stays.
  click_item(edit, 5013);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(WinIsWindowVisible(edit));
  click_item(edit, 5012);
  pump();
  ASSERT_EQ(of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(SHORT1FROMMP(of(WM_COMMAND)[0].mp1), 5012);
  EXPECT_EQ(ULONG(of(WM_COMMAND)[0].mp2), 0x00010002u);  // from the menu, by pointer
  EXPECT_FALSE(WinIsWindowVisible(edit));
  EXPECT_EQ(of(WM_MENUEND).size(), 1u);
  // A press outside every menu leaves menu mode without a command.
  click_item(bar, 5010);
  EXPECT_TRUE(WinIsWindowVisible(edit));
  click(client, 400, 100);
  EXPECT_FALSE(WinIsWindowVisible(edit));
  EXPECT_EQ(commands().size(), 1u);
  // After the menu, the client gets the keyboard again.
  press(scan_of('q'));
  EXPECT_TRUE(chars_reached_client());
}

TEST_F(MenuTest, KeyboardF10ArrowsAndEnter) {
  press(SC_F10);
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, 0, 0))), 5070);
  press(SC_RIGHT);
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, 0, 0))), 5000);
  press(SC_DOWN);  // opens Object
  HWND object = submenu(bar, 5000);
  EXPECT_TRUE(WinIsWindowVisible(object));
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(object, MM_QUERYSELITEMID, 0, 0))), 5001);
  press(SC_DOWN);
  press(SC_DOWN);
  press(SC_UP);
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(object, MM_QUERYSELITEMID, 0, 0))), 5014);
  // Right in a pull-down without a pop-out moves to the next pull-down.
  press(SC_RIGHT);
  HWND edit = submenu(bar, 5010);
  EXPECT_FALSE(WinIsWindowVisible(object));
  EXPECT_TRUE(WinIsWindowVisible(edit));
  press(SC_LEFT);
  EXPECT_TRUE(WinIsWindowVisible(object));
  press(SC_DOWN);
  press(SC_NEWLINE);
  pump();
  ASSERT_EQ(commands(), std::vector<USHORT>({5014}));
  EXPECT_EQ(ULONG(of(WM_COMMAND)[0].mp2), ULONG(MPFROM2SHORT(CMDSRC_MENU, FALSE)));
  EXPECT_FALSE(WinIsWindowVisible(object));
  EXPECT_FALSE(chars_reached_client());  // the menu had every key
}

TEST_F(MenuTest, AltAndMnemonicsOpenAndChoose) {
  // A lone Alt enters the menu bar; a letter opens its pull-down; a digit
  // chooses.
  press(SC_LALT);
  EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, 0, 0))), 5070);
  press(scan_of('e'));
  HWND edit = submenu(bar, 5010);
  EXPECT_TRUE(WinIsWindowVisible(edit));
  press(scan_of('2'));
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({5012}));
  // Alt with a letter opens at once; the Run pop-out opens with its digit.
  with(SC_LALT, scan_of('o'));
  HWND object = submenu(bar, 5000), run = submenu(bar, 5032);
  EXPECT_TRUE(WinIsWindowVisible(object));
  press(scan_of('5'));
  EXPECT_TRUE(WinIsWindowVisible(run));
  // Esc closes one level at a time, then leaves.
  press(SC_ESCAPE);
  EXPECT_FALSE(WinIsWindowVisible(run));
  EXPECT_TRUE(WinIsWindowVisible(object));
  press(SC_ESCAPE);
  EXPECT_FALSE(WinIsWindowVisible(object));
  press(SC_ESCAPE);
  EXPECT_FALSE(chars_reached_client());
  press(SC_ESCAPE);  // menu mode is over: the client hears this one
  EXPECT_TRUE(chars_reached_client());
  with(SC_LALT, scan_of('o'));
  press(scan_of('5'));
  press(scan_of('1'));
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({5012, 5033}));
  // Alt with a letter no item has goes to the focus window.
  sink().msgs.clear();
  with(SC_LALT, scan_of('q'));
  EXPECT_TRUE(chars_reached_client());
}

// However the menu was closed with Esc, the next click is the click the
// person made: it lands on the list under the pointer, and the keys go there
// after it, not to the menu.
TEST_F(MenuTest, TheFirstClickAfterEscClosedTheMenuReachesItsWindow) {
  struct Case {
    const char* what;
    std::function<void()> open_and_close;
  };
  const Case cases[] = {
      {"a pull-down opened by a click, closed with Esc",
       [&] {
         click_item(bar, 5010);
         press(SC_ESCAPE);
       }},
      {"a pull-down opened with Alt and its letter, closed with Esc",
       [&] {
         with(SC_LALT, scan_of('o'));
         press(SC_ESCAPE);
       }},
      {"a pull-down opened by a click, Esc pressed twice",
       [&] {
         click_item(bar, 5010);
         press(SC_ESCAPE);
         press(SC_ESCAPE);
       }},
      {"the menu bar entered with F10, left with Esc",
       [&] {
         press(SC_F10);
         press(SC_ESCAPE);
       }},
  };
  HWND list = WinCreateWindow(client, WC_LISTBOX, const_cast<PSZ>(""), WS_VISIBLE, 100, 100, 200, 200, client,
                              HWND_TOP, 50, nullptr, nullptr);
  ASSERT_NE(list, 0u);
  for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta"})
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t));
  const LONG h = SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMHEIGHT, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), 0);
    WinSetFocus(HWND_DESKTOP, client);
    pump();
    c.open_and_close();
    for (USHORT id : {5000, 5010}) EXPECT_FALSE(WinIsWindowVisible(submenu(bar, id)));
    click(list, 40, 200 - 2 - h - h / 2);  // Bravo
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0))), 1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, 0, 0))), MIT_NONE) << "the menu let go";
    press(SC_DOWN);
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0))), 2);
  }
  EXPECT_TRUE(commands().empty());
}

// However an item was chosen, a click on a title right after the command
// opens its pull-down: the menu has let go, and a press that comes soon
// after the one that opened the menu, at the same place, is a double click
// the menu bar takes as a press.
TEST_F(MenuTest, AClickOnATitleRightAfterAChoiceOpensItsPullDown) {
  HWND product = submenu(bar, 5070), object = submenu(bar, 5000);
  // Clicks with no time between them, as a quick hand makes them.
  auto quick_click = [&](HWND menu, USHORT id) {
    POINTL p = middle(menu, id);
    move_to(menu, p.x, p.y);
    button(true);
    button(false);
  };
  struct Choice {
    const char* what;
    std::function<void()> choose;
    USHORT command;
  };
  const Choice choices[] = {
      {"Save chosen with its digit", [&] { press(scan_of('2')); }, 5005},
      {"the first item chosen with Down and Enter",
       [&] {
         press(SC_DOWN);
         press(SC_NEWLINE);
       },
       5008},
      {"Save chosen by a click", [&] { quick_click(product, 5005); }, 5005},
  };
  struct Then {
    const char* what;
    USHORT title;
    HWND pulldown;
  };
  const Then thens[] = {{"the same title", 5070, product}, {"another title", 5000, object}};
  for (const Choice& c : choices)
    for (const Then& t : thens) {
      SCOPED_TRACE(std::string(c.what) + ", then a click on " + t.what);
      sink().msgs.clear();
      quick_click(bar, 5070);
      ASSERT_TRUE(WinIsWindowVisible(product));
      c.choose();
      pump();
      EXPECT_EQ(commands(), std::vector<USHORT>({c.command}));
      EXPECT_FALSE(WinIsWindowVisible(product));
      EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
      quick_click(bar, t.title);
      EXPECT_TRUE(WinIsWindowVisible(t.pulldown));
      EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, 0, 0))), SHORT(t.title));
      // Leave the menu for the next case.
      press(SC_ESCAPE);
      press(SC_ESCAPE);
      EXPECT_FALSE(WinIsWindowVisible(t.pulldown));
      HeadlessAdvanceClock(1000);
    }
}

TEST_F(MenuTest, PictureOfAPulledDownMenu) {
  // Record is disabled and the beeping items checked, as the menu refresh
  // leaves them with a group selected.
  WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5030, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5033, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(5046, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
  LONG grey = CLR_PALEGRAY;
  WinSetPresParam(client, PP_BACKGROUNDCOLORINDEX, sizeof grey, &grey);
  click_item(bar, 5000);
  HWND object = submenu(bar, 5000);
  ASSERT_TRUE(WinIsWindowVisible(object));
  POINTL p = middle(object, 5032);
  move_to(object, p.x, p.y);  // the Run pop-out opens as the pointer rests on it
  HWND run = submenu(bar, 5032);
  EXPECT_TRUE(WinIsWindowVisible(run));
  POINTL q = middle(run, 5034);
  move_to(run, q.x, q.y);
  picture("menu_pulled_down.png");
  click_item(run, 5034);
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({5034}));
  // The Setup menu, with its checks.
  click_item(bar, 5040);
  picture("menu_setup.png");
  press(SC_ESCAPE);
  press(SC_ESCAPE);
}

TEST_F(MenuTest, SystemMenuSendsSystemCommands) {
  HWND sys = WinWindowFromID(frame, FID_SYSMENU);
  ASSERT_NE(sys, 0u);
  WinSetWindowPos(frame, HWND_TOP, 100, 100, 500, 400, SWP_MOVE | SWP_SIZE);
  pump();
  click(sys);
  // The pop-up is the only pull-down showing; Minimize is its fourth item.
  HWND popup = 0;
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) {
    char cls[8] = {};
    WinQueryClassName(h, sizeof cls, cls);
    if (std::string(cls) == "#4" && WinIsWindowVisible(h)) popup = h;
  }
  WinEndEnumWindows(e);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(popup, MM_QUERYITEMATTR, MPFROM2SHORT(SC_RESTORE, FALSE),
                                    MPFROMSHORT(MIA_DISABLED))),
            MIA_DISABLED);
  click_item(popup, SC_MINIMIZE);
  pump();
  EXPECT_TRUE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
  EXPECT_FALSE(WinIsWindowVisible(popup));
}

TEST_F(MenuTest, LoadMenuReplacesTheMenuBar) {
  HWND m = WinLoadMenu(frame, 0, 910);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(WinWindowFromID(frame, FID_MENU), m);
  EXPECT_FALSE(WinIsWindow(hab, bar));
  // A direct item of the bar is chosen at once.
  click_item(m, 917);
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({917}));
  // Pop-out by pointer: File > Recent > Second.
  click_item(m, 911);
  HWND file = submenu(m, 911), recent = submenu(m, 913);
  POINTL p = middle(file, 913);
  move_to(file, p.x, p.y);
  EXPECT_TRUE(WinIsWindowVisible(recent));
  // The pop-out opens beside its item.
  EXPECT_GE(screen_rect(recent).xLeft, screen_rect(file).xRight - 8);
  click_item(recent, 915);
  pump();
  EXPECT_EQ(commands(), std::vector<USHORT>({917, 915}));
}

}  // namespace
}  // namespace frametest
