// Help: a panel for every menu item through the help table, keys help,
// help for help, the help manager's errors, and where the help file is
// looked for.
#include "shell_fixture.h"
#include "messages.h"

namespace {

class HelpTest : public shelltest::ShellTest {
 protected:
  HWND help() { return app()->hwndHelp; }
  USHORT shown() { return SHORT1FROMMR(WinSendMsg(help(), HM_QUERY_DISPLAYED_PANEL, 0, 0)); }
  std::string help_text() { return text_of(WinWindowFromID(help(), FID_CLIENT)); }
  // Every item id of a menu and its pull-downs.
  void item_ids(HWND menu, std::vector<USHORT>& out) {
    SHORT n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
    for (SHORT i = 0; i < n; ++i) {
      USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), 0));
      MENUITEM mi{};
      WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
      if (mi.afStyle & MIS_SEPARATOR) continue;
      out.push_back(id);
      if (mi.hwndSubMenu) item_ids(mi.hwndSubMenu, out);
    }
  }
};

TEST_F(HelpTest, EveryMenuItemHasItsPanel) {
  run_program();
  ASSERT_NE(help(), 0u);
  std::vector<USHORT> ids;
  item_ids(menu_bar(), ids);
  EXPECT_GT(ids.size(), 50u);
  for (USHORT id : ids) {
    // The system's help items have panels of their own numbers.
    USHORT panel = id == SC_HELPEXTENDED ? IDM_EXTHELPPANEL
                   : id == SC_HELPKEYS   ? IDM_KEYSHELPPANEL
                   : id == SC_HELPINDEX  ? IDM_HELPINDEXPANEL
                                         : id;
    WinSendMsg(help(), HM_DISPLAY_HELP, MPFROMSHORT(panel), 0);
    EXPECT_EQ(shown(), panel) << "no panel for menu item " << id;
  }
  for (USHORT panel : {QRO_EXTHELP, QRO_KEYSHELP}) {
    WinSendMsg(help(), HM_DISPLAY_HELP, MPFROMSHORT(panel), 0);
    EXPECT_EQ(shown(), panel);
  }
  EXPECT_TRUE(boxes.empty());  // no HM_ERROR on the way
  end();
}

TEST_F(HelpTest, F1OnAMenuItemShowsItsPanel) {
  run_program();
  with(SC_LALT, scan_of('o'));  // the Object menu, Create selected
  press(SC_DOWN);
  press(SC_DOWN);  // Record
  press(SC_F1);
  EXPECT_EQ(shown(), IDM_RECORD);
  EXPECT_TRUE(WinIsWindowVisible(help()));
  EXPECT_NE(help_text().find("Key: F6"), std::string::npos) << help_text();
  EXPECT_EQ(text_of(help()), "QUINTARO Help Window");
  picture("help_window_record.png");
  end();
}

// The panels of Record and of the hotkeys name the stop keys set when they
// are shown.
TEST_F(HelpTest, ThePanelsNameTheStopKeysSetNow) {
  run_program();
  struct Case {
    UCHAR record, run;
    const char* record_name;
    const char* run_name;
  } const kCases[] = {{0x45, 0x45, "Num Lock", "Num Lock"}, {0x3F, 0x46, "F5", "Scroll Lock"}};
  for (const Case& c : kCases) {
    JHKDLL_SETSTOPRECORDKEY(c.record);
    JHKDLL_SETSTOPPLAYKEY(c.run);
    const std::string rec = c.record_name, run = c.run_name;
    const struct {
      USHORT panel;
      std::string says;
    } kPanels[] = {{IDM_RECORD, "until you press the stop-record key, " + rec + ". "},
                   {IDM_STOPRECORDKEY, "now it is " + rec + ". "},
                   {IDM_STOPRUNKEY, "Now it is " + run + ". "},
                   {IDM_HOTKEYS, "(now " + rec + ") and a run (now " + run + ")."}};
    for (const auto& p : kPanels) {
      WinSendMsg(help(), HM_DISPLAY_HELP, MPFROMSHORT(p.panel), 0);
      EXPECT_NE(help_text().find(p.says), std::string::npos) << help_text();
      EXPECT_EQ(help_text().find('&'), std::string::npos) << help_text();
    }
  }
  end();
}

TEST_F(HelpTest, KeysHelpHelpForHelpAndTheHelpErrors) {
  run_program();
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(app()->hwndClient, HM_QUERY_KEYS_HELP, 0, 0)), QRO_KEYSHELP);
  WinSendMsg(app()->hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(SC_HELPKEYS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  pump();
  EXPECT_EQ(shown(), QRO_KEYSHELP);
  WinShowWindow(help(), FALSE);
  command(IDM_HELPFORHELP);
  EXPECT_TRUE(WinIsWindowVisible(help()));
  EXPECT_EQ(help_text().rfind("Help for help", 0), 0u);
  // Any help error is only reported, as eight hexadecimal digits.
  on_window(1, [&](HWND box) {
    EXPECT_EQ(text_of(box), "QUINTARO Error");
    EXPECT_EQ(box_text(box), "Help Error 0x00001003 Occurred");
    press(SC_NEWLINE);
  });
  WinSendMsg(app()->hwndClient, HM_ERROR, MPFROMLONG(HMERR_NO_SUCH_PANEL), 0);
  EXPECT_NE(help(), 0u);
  // Running out of memory ends help; Help for help then does nothing.
  on_window(1, [&](HWND box) {
    EXPECT_EQ(box_text(box), "Help Terminated Due to Error");
    press(SC_NEWLINE);
  });
  HWND old = help();
  WinSendMsg(app()->hwndClient, HM_ERROR, MPFROMLONG(HMERR_NO_MEMORY), 0);
  EXPECT_EQ(help(), 0u);
  EXPECT_FALSE(WinIsWindow(hab, old));
  command(IDM_HELPFORHELP);
  EXPECT_EQ(boxes.size(), 2u);
  end();
}

TEST_F(HelpTest, TheDataDirectorysHelpFileComesFirstAndABrokenOneEndsHelp) {
  write("QUINTARO.HLP", ":panel 5030 Record\nOur own words about recording.\n:panel 1 Main\nMain.\n");
  run_program();
  WinSendMsg(help(), HM_DISPLAY_HELP, MPFROMSHORT(IDM_RECORD), 0);
  EXPECT_NE(help_text().find("Our own words"), std::string::npos) << help_text();
  end();
  // A file the help manager cannot use: reported, and the program runs
  // without help.
  write("QUINTARO.HLP", "text outside any panel\n");
  on_window(1, [&](HWND box) {
    EXPECT_EQ(box_text(box), "Help Ended Due to Error");
    press(SC_NEWLINE);
  });
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  EXPECT_EQ(app()->hwndHelp, 0u);
  EXPECT_EQ(boxes.size(), 1u);
  command(IDM_HELPFORHELP);
  end();
}

}  // namespace
