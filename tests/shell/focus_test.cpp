// Where the focus and the selection are after a run or a recording, and the
// menu rules that follow the list with the focus: every state reached as a
// person reaches it, by clicks and keys, the menu opened from the keyboard.
#include <set>

#include "klvhooks.h"
#include "messages.h"
#include "shell_fixture.h"

namespace {

// The commands whose items the rules enable, in the order the expectations
// of the table below spell them.
constexpr USHORT kRuled[] = {IDM_PROPERTIES, IDM_RECORD, IDM_RUN,  IDM_RUNFOREVER,
                             IDM_CUT,        IDM_COPY,   IDM_PASTE};
constexpr int kNumRuled = sizeof kRuled / sizeof kRuled[0];

// A window that takes the focus when it is clicked.
MRESULT ClickToFocusProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK) {
    WinSetFocus(HWND_DESKTOP, hwnd);
    return MRESULT(TRUE);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FocusTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    run_program();
    JHKDLL_CHANGEPLAYSPEED(0);
    JHKDLL_SETSTOPRECORDKEY(JHK_STOPKEY_DEFAULT);
    JHKDLL_SETSTOPPLAYKEY(JHK_STOPKEY_DEFAULT);
  }
  void TearDown() override {
    if (pl()) pl()->fModified = 0;  // nothing here is kept
    ShellTest::TearDown();
  }

  // A case with a recording of these events, by default two pointer moves
  // (none when !recorded).
  void add_recorded(const char* group, const char* name, bool recorded = true,
                    std::vector<QMSG> events = {QMSG{0, WM_MOUSEMOVE, 0, 0, 1000, POINTL{700, 700}},
                                                QMSG{0, WM_MOUSEMOVE, 0, 0, 1030, POINTL{701, 700}}}) {
    add_case(group, name);
    if (!recorded) return;
    std::string bytes;
    for (QMSG& m : events) {
      QROREC rec;
      qroRecEncode(&m, &rec);
      bytes.append(reinterpret_cast<const char*>(rec.ab), sizeof rec.ab);
    }
    std::string file = std::string(name) + ".CSE";
    write(file, bytes);
    PCASEREC pc = record_of(name);
    snprintf(pc->hdr.szAttachFile, sizeof pc->hdr.szAttachFile, "%s", file.c_str());
    pc->fRecorded = 1;
  }
  PCASEREC record_of(const char* name) {
    SHORT i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, const_cast<PSZ>(name));
    return i >= 0 ? reinterpret_cast<PCASEREC>(LST_GETTAGDATA(pl()->hwndAllCases, i)) : nullptr;
  }

  static std::vector<std::string> selected(HWND list) {
    std::vector<std::string> v;
    for (SHORT i = LST_GETSELECTION(list, LIT_FIRST); i >= 0; i = LST_GETSELECTION(list, i)) {
      CHAR sz[QRO_CCHNAME] = "";
      LST_FINDTEXT(list, i, sizeof sz, sz);
      v.push_back(sz);
    }
    return v;
  }
  // The group windows and the clipboard list side by side below the groups
  // list, as a tester drags them apart, so that each click lands on the
  // list it is meant for.
  void lay_out() {
    SHORT x = 10;
    for (const char* g : {"G1", "G2"})
      if (HWND l = case_list(g)) {
        WinSetWindowPos(frame_of(l), HWND_TOP, x, 40, 0, 0, SWP_MOVE | SWP_ZORDER);
        x = SHORT(x + 240);
      }
    WinSetWindowPos(frame_of(pl()->hwndClipboard), HWND_TOP, 490, 40, 0, 0, SWP_MOVE | SWP_ZORDER);
    pump();
  }
  SHORT index_of(HWND list, const char* name) { return LST_FIND(list, LIT_FIRST, const_cast<PSZ>(name)); }
  void click_name(HWND list, const char* name) { click_item(list, index_of(list, name)); }
  // A Ctrl+click: toggles the item, the others left as they are.
  void toggle_name(HWND list, const char* name) {
    key(SC_LCTRL, true);
    click_name(list, name);
    key(SC_LCTRL, false);
  }
  void click_title(HWND list) { click(WinWindowFromID(frame_of(list), FID_TITLEBAR)); }

  // Menu items chosen by their mnemonics from the keyboard: F10 and the
  // pulldown's letter, then each item's character.
  void menu_keys(char pulldown, const std::string& items) {
    press(SC_F10);
    press(scan_of(pulldown));
    for (char c : items) press(scan_of(c));
  }
  // The item states as the menu shows them when it opens, as a string of
  // T and F in the order of kRuled.
  std::string menu_states() {
    menu_keys('o', "");  // the Object pulldown opens: the rules run
    std::string s;
    for (USHORT id : kRuled) s += enabled(id) ? 'T' : 'F';
    press(SC_F10);  // and closes again
    return s;
  }

  bool running() const {
    return app()->fPlayingCases || app()->fPlayingGroup || app()->fForever || qroReplayState()->fPlaying;
  }
  void run_out(int limit = 200000) {
    for (int i = 0; i < limit && running(); ++i) {
      QMSG q;
      if (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &q);
      else
        HeadlessAdvanceClock(1);
    }
    pump();
  }
  // "case group" of each result line of the log, in order.
  std::vector<std::string> replayed() const {
    std::vector<std::string> v;
    std::istringstream in(read("QUINTARO.LOG"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("  SUCCEEDED", 0) != 0 || line.size() < 111) continue;
      std::string name = line.substr(69, 41);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      v.push_back(name + " " + line.substr(110));
    }
    return v;
  }
};

// Each step is what a person does; the menu that opens after it enables
// exactly what the focused list's selection lets the commands do.
TEST_F(FocusTest, TheMenuRulesFollowTheFocusedListAndItsSelectionAfterEveryStep) {
  add_recorded("G1", "c1");
  add_recorded("G1", "c2");
  add_recorded("G2", "d1");
  lay_out();
  HWND groups = pl()->hwndGroups, g1 = case_list("G1"), clip = pl()->hwndClipboard;
  // A copy of d1 on the clipboard list, so that Paste depends on the focus.
  click_name(case_list("G2"), "d1");
  menu_keys('e', "2");
  ASSERT_EQ(LST_SIZE(clip), 1);
  toggle_name(case_list("G2"), "d1");  // off again

  struct Step {
    const char* what;
    std::function<void()> act;
    HWND focus;            // the window that has the focus after it
    const char* expected;  // Properties, Record, Run Once, Run Forever, Cut, Copy, Paste
  } const steps[] = {
      {"one group selected", [&] { click_name(groups, "G1"); }, groups, "TFTTTFF"},
      {"two groups selected", [&] { toggle_name(groups, "G2"); }, groups, "TFTTTFF"},
      {"the groups list deselected to nothing",
       [&] {
         toggle_name(groups, "G1");
         toggle_name(groups, "G2");
       },
       groups, "FFFFFFF"},
      // The focus comes to a list with nothing selected in it: no selection
      // notification names a kind, yet Paste goes into this group.
      {"a case list reached by its title bar, nothing selected", [&] { click_title(g1); }, g1, "FFFFFFT"},
      {"one case selected", [&] { click_name(g1, "c1"); }, g1, "TTTTTTT"},
      {"two cases selected", [&] { toggle_name(g1, "c2"); }, g1, "TTTTTTT"},
      {"the groups list by its title bar, nothing selected there", [&] { click_title(groups); }, groups,
       "FFFFFFF"},
      {"the case list again through the Windows menu",
       [&] {
         menu_keys('w', "");  // the items are made as the pulldown opens
         CHAR sz[64] = "";
         for (USHORT id = IDM_WINDOWSEP + 1; id < IDM_WINDOWSEP + 9; ++id) {
           sz[0] = 0;
           WinSendMsg(menu_bar(), MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof sz), MPFROMP(sz));
           if (strstr(sz, " G1")) break;
         }
         ASSERT_EQ(sz[0], '~') << sz;
         press(scan_of(sz[1]));
       },
       g1, "TTTTTTT"},
      {"the clipboard list with its item selected", [&] { click_item(clip, 0); }, clip, "FFFFFFF"},
      // F11 minimizes the group windows; a click on an icon gives its frame
      // the focus, and a frame is no list.
      {"a minimized group window's icon",
       [&] {
         press(SC_F11);
         click(frame_of(g1));
       },
       frame_of(g1), "FFFFFFF"},
      {"the icon restored by a double click",
       [&] {
         RECTL r{};
         WinQueryWindowRect(frame_of(g1), &r);
         double_click(frame_of(g1), r.xRight / 2, r.yTop / 2);
       },
       g1, "TTTTTTT"},
      {"a message box closed (About)",
       [&] {
         on_window(0, [&](HWND) { press(SC_NEWLINE); });
         menu_keys('p', "8");
       },
       g1, "TTTTTTT"},
      {"one case deselected of two", [&] { toggle_name(g1, "c1"); }, g1, "TTTTTTT"},
      {"the case list deselected to nothing", [&] { toggle_name(g1, "c2"); }, g1, "FFFFFFT"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), s.focus);
    std::string got = menu_states();
    ASSERT_EQ(got.size(), size_t(kNumRuled));
    EXPECT_EQ(got, s.expected) << "Properties, Record, Run Once, Run Forever, Cut, Copy, Paste";
  }
}

// The tester's session: a group selected, one of its cases highlighted,
// Run Once twice from the menu. The second run, after the first one's end,
// replays that case again and not the whole group.
TEST_F(FocusTest, RunOnceWithOneCaseHighlightedAfterAnEarlierRunReplaysThatCaseOnly) {
  add_recorded("G1", "c1");
  add_recorded("G1", "c2");
  add_recorded("G2", "d1");
  lay_out();
  HWND g1 = case_list("G1");
  click_name(pl()->hwndGroups, "G1");
  click_name(g1, "c1");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    menu_keys('o', "51");  // Object, Run, Run Once
    run_out();
    EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), g1);
    EXPECT_EQ(selected(g1), std::vector<std::string>{"c1"});
    EXPECT_EQ(selected(pl()->hwndGroups), std::vector<std::string>{"G1"});
    EXPECT_EQ(menu_states(), "TTTTTTF");
  }
  EXPECT_EQ(replayed(), (std::vector<std::string>{"c1 G1", "c1 G1"}));
}

// Every way a run or a recording ends gives the focus back to the list it
// was started from, its selection as it was, the frame shown and active.
TEST_F(FocusTest, EveryEndOfARunOrARecordingGivesTheFocusBackToTheListItStartedFrom) {
  add_recorded("G1", "c1");
  add_recorded("G1", "c2");
  add_recorded("G1", "u1", false);  // never recorded
  add_case("G1", "nofile");         // its Recording File cannot be opened
  std::filesystem::create_directory(path("NOFILE.CSE"));
  write("NOFILE.CSE/keep", "");  // not empty: nothing deletes it
  PCASEREC broken = record_of("nofile");
  strcpy(broken->hdr.szAttachFile, "NOFILE.CSE");
  broken->fRecorded = 1;
  add_recorded("G2", "d1");
  lay_out();
  HWND groups = pl()->hwndGroups, g1 = case_list("G1");
  // Run Forever until three more replays have passed, then the stop-run key.
  auto hold_stop_key = [&] {
    size_t until = replayed().size() + 3;
    for (int i = 0; i < 200000 && replayed().size() < until; ++i) {
      QMSG q;
      if (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &q);
      else
        HeadlessAdvanceClock(1);
    }
    HeadlessInjectKey(SC_NUMLOCK, TRUE);
    run_out();
    HeadlessInjectKey(SC_NUMLOCK, FALSE);
    pump();
  };
  struct End {
    const char* what;
    HWND list;
    const char* item;  // selected there (and nothing else in the case list)
    std::function<void()> command;
    bool box = false;  // the tester is told why nothing happened
  } const ends[] = {
      {"Run Once", g1, "c1", [&] { press(SC_F1 + 7); }},
      {"Run Forever stopped by the stop-run key", g1, "c2",
       [&] {
         menu_keys('o', "52");
         hold_stop_key();
       }},
      {"Run All Groups Once", g1, "c1", [&] { press(SC_F1 + 8); }},
      {"Run All Groups Once from the groups list", groups, "G2", [&] { press(SC_F1 + 8); }},
      {"a forever run that replays nothing", g1, "u1", [&] { menu_keys('o', "52"); }},
      {"a recording ended by its stop key", g1, "c1",
       [&] {
         press(SC_F1 + 5);  // Record
         EXPECT_TRUE(qroReplayState()->fRecording);
         press(SC_NUMLOCK);
         EXPECT_FALSE(qroReplayState()->fRecording);
       }},
      {"a recording that could not start", g1, "nofile",
       [&] {
         on_window(0, [&](HWND) { press(SC_NEWLINE); });
         press(SC_F1 + 5);
         EXPECT_FALSE(qroReplayState()->fRecording);
       },
       true},
  };
  for (const End& e : ends) {
    SCOPED_TRACE(e.what);
    size_t seen = boxes.size();
    click_name(e.list, e.item);
    // Elsewhere the focus is moved on: the end must not take it from where
    // it was when the command began.
    click_title(e.list == groups ? g1 : groups);
    click_title(e.list);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), e.list);
    e.command();
    run_out();
    EXPECT_FALSE(running());
    EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), app()->hwndFrame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), e.list);
    EXPECT_EQ(selected(e.list), std::vector<std::string>{e.item});
    EXPECT_EQ(pl()->hwndSelList, e.list);
    EXPECT_EQ(boxes.size(), seen + (e.box ? 1 : 0));
    toggle_name(e.list, e.item);  // off again for the next row
  }
}

// After a recording of a case through the menu, the case list has the
// focus, the case is still selected, and Record can be chosen again.
TEST_F(FocusTest, AfterARecordingTheCaseListHasTheFocusTheCaseIsSelectedAndRecordIsEnabled) {
  add_recorded("G1", "c1");
  add_recorded("G1", "c2");
  lay_out();
  HWND g1 = case_list("G1");
  click_name(pl()->hwndGroups, "G1");
  click_name(g1, "c2");
  menu_keys('o', "3");  // Record
  ASSERT_TRUE(qroReplayState()->fRecording);
  EXPECT_FALSE(WinIsWindowVisible(app()->hwndFrame));
  press(SC_NUMLOCK);  // the stop-record key
  ASSERT_FALSE(qroReplayState()->fRecording);
  EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), g1);
  EXPECT_EQ(selected(g1), std::vector<std::string>{"c2"});
  EXPECT_EQ(pl()->hwndSelList, g1);
  EXPECT_EQ(pl()->sSelKind, LISTTYPE_CASES);
  EXPECT_STREQ(pl()->szSelName, "c2");
  std::string states = menu_states();
  EXPECT_EQ(states[1], 'T') << "Record";
  EXPECT_EQ(states[2], 'T') << "Run Once";
  // And Record records that case again.
  menu_keys('o', "3");
  EXPECT_TRUE(qroReplayState()->fRecording);
  EXPECT_STREQ(app()->szRecordCase, "c2");
  press(SC_NUMLOCK);
}

// In hide mode the end of a run or a recording shows nothing and leaves the
// focus where the replay or the tester put it meanwhile.
TEST_F(FocusTest, InHideModeTheEndOfARunOrARecordingLeavesTheFocusAlone) {
  // The application under test, which takes the focus when it is clicked,
  // and a replay that clicks it.
  WinRegisterClass(hab, (PSZ) "qroElsewhere", ClickToFocusProc, 0, 0);
  HWND other = WinCreateWindow(HWND_DESKTOP, (PSZ) "qroElsewhere", (PSZ) "other", WS_VISIBLE, 900, 10, 100,
                               100, 0, HWND_TOP, 9, nullptr, nullptr);
  ASSERT_NE(other, 0u);
  add_recorded("G1", "c1", true,
               {QMSG{0, WM_MOUSEMOVE, 0, 0, 1000, POINTL{950, 60}},
                QMSG{0, WM_BUTTON1DOWN, 0, 0, 1030, POINTL{950, 60}},
                QMSG{0, WM_BUTTON1UP, 0, 0, 1060, POINTL{950, 60}}});
  lay_out();
  HWND g1 = case_list("G1");
  click_name(g1, "c1");
  answer(77, MBID_YES);
  menu_keys('s', "7");  // Setup, Hide Mode
  ASSERT_EQ(app()->fHide, 1);
  ASSERT_FALSE(WinIsWindowVisible(app()->hwndFrame));
  for (USHORT cmd : {USHORT(IDM_RUN), USHORT(IDM_RECORD)}) {
    SCOPED_TRACE(cmd);
    WinSetFocus(HWND_DESKTOP, g1);
    press(cmd == IDM_RUN ? SC_F1 + 7 : SC_F1 + 5);  // F8 or F6 reach the hidden window's list
    if (cmd == IDM_RUN) {
      run_out();  // the replay clicks the application
    } else {
      EXPECT_TRUE(qroReplayState()->fRecording);
      click(other);       // the tester clicks the application
      press(SC_NUMLOCK);  // the stop-record key
    }
    EXPECT_FALSE(running());
    EXPECT_FALSE(qroReplayState()->fRecording);
    EXPECT_FALSE(WinIsWindowVisible(app()->hwndFrame));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), other);
  }
  EXPECT_EQ(replayed(), std::vector<std::string>{"c1 G1"});
  WinDestroyWindow(other);
}

}  // namespace
