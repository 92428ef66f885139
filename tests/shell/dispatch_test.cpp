// The dispatcher: the menu refresh rules, the settings the menus switch,
// Open, Save and Quit with their questions, About, Display Log, and the
// routes to the recording layer.
#include <algorithm>

#include "menu_texts.h"
#include "shell_fixture.h"
#include "messages.h"
#include "klvhooks.h"

namespace {

class DispatchTest : public shelltest::ShellTest {};

TEST_F(DispatchTest, MenuRulesWithEmptyListsAndAfterSelectingAGroup) {
  run_program();
  // Nothing selected yet, both lists empty: no run, no paste.
  init_menu();
  for (USHORT id : {IDM_RUN, IDM_RUNFOREVER, IDM_RUNALLGROUPS, IDM_RUNALLGROUPSFOREVER, IDM_PASTE})
    EXPECT_FALSE(enabled(id)) << id;
  for (USHORT id : {IDM_CUT, IDM_COPY, IDM_PROPERTIES, IDM_RECORD, IDM_CASESETTINGS})
    EXPECT_TRUE(enabled(id)) << id;
  // A group selected in the groups list: Cut yes, Copy, Paste and the
  // case-only commands (Record, Case Settings) no.
  add_group("G1");
  add_group("G2");
  add_case("G1", "C1");
  click_item(pl()->hwndGroups, 0);
  ASSERT_EQ(pl()->hwndSelList, pl()->hwndGroups);
  EXPECT_EQ(pl()->sSelKind, LISTTYPE_GROUPS);
  init_menu();
  EXPECT_TRUE(enabled(IDM_CUT));
  EXPECT_FALSE(enabled(IDM_COPY));
  EXPECT_FALSE(enabled(IDM_PASTE));
  EXPECT_FALSE(enabled(IDM_RECORD));
  EXPECT_FALSE(enabled(IDM_CASESETTINGS));
  for (USHORT id : {IDM_RUN, IDM_RUNFOREVER, IDM_RUNALLGROUPS, IDM_RUNALLGROUPSFOREVER, IDM_PROPERTIES})
    EXPECT_TRUE(enabled(id)) << id;
  // A case selected in its group's list: Record and Case Settings come
  // back; the clipboard list is still empty.
  click_item(case_list("G1"), 0);
  EXPECT_EQ(pl()->sSelKind, LISTTYPE_CASES);
  init_menu();
  for (USHORT id : {IDM_RECORD, IDM_CASESETTINGS, IDM_COPY, IDM_CUT, IDM_RUN}) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_FALSE(enabled(IDM_PASTE));
  // The clipboard list with the focus and nothing selected in it: clicked
  // at its left edge, clear of G1's window cascaded in front of it.
  click(pl()->hwndClipboard, 5, 20);
  ASSERT_EQ(pl()->hwndSelList, pl()->hwndClipboard);
  init_menu();
  for (USHORT id :
       {IDM_CUT, IDM_COPY, IDM_PASTE, IDM_PROPERTIES, IDM_RECORD, IDM_CASESETTINGS, IDM_RUN, IDM_RUNFOREVER})
    EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(IDM_RUNALLGROUPS));
  answer(77, MBID_NO);  // the changes are dropped at the end
  end();
}

TEST_F(DispatchTest, TheMenuBarAndAcceleratorsAreTheProgramsOwn) {
  run_program();
  for (const auto& it : testsupport::kMenuTexts) {
    CHAR sz[80] = {};
    WinSendMsg(menu_bar(), MM_QUERYITEMTEXT, MPFROM2SHORT(it.id, sizeof sz), MPFROMP(sz));
    EXPECT_STREQ(sz, it.text) << it.id;
  }
  // Run Speed lists its items in this order.
  MENUITEM mi{};
  WinSendMsg(menu_bar(), MM_QUERYITEM, MPFROM2SHORT(IDM_RUNSPEED, TRUE), MPFROMP(&mi));
  const USHORT kSpeed[] = {IDM_SPEEDSLOWER, IDM_SPEEDNORMAL, IDM_SPEEDFASTER, IDM_SPEEDTUNE, IDM_RESUME};
  for (SHORT i = 0; i < 5; ++i)
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), 0)), kSpeed[i]);
  // Each function key reaches the dispatcher as its command.
  const struct {
    USHORT scan, id;
  } kKeys[] = {{SC_F1 + 1, IDM_SAVE},
               {SC_F1 + 4, IDM_CREATE},
               {SC_F1 + 6, IDM_PROPERTIES},
               {SC_F11, IDM_MINIMIZEALL},
               {SC_F12, IDM_CASCADEALL}};
  for (const auto& k : kKeys) {
    QMSG q{};
    WinSetFocus(HWND_DESKTOP, pl()->hwndGroups);
    HeadlessInjectKey(k.scan, TRUE);
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_COMMAND) << k.scan;
    EXPECT_EQ(SHORT1FROMMP(q.mp1), k.id) << k.scan;
    HeadlessInjectKey(k.scan, FALSE);
    pump();
  }
  // Alt+S and Alt+s place the lists.
  for (bool shifted : {false, true}) {
    QMSG q{};
    key(SC_LALT, true);
    if (shifted) key(SC_LSHIFT, true);
    HeadlessInjectKey(scan_of('s'), TRUE);
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(SHORT1FROMMP(q.mp1), IDM_SHOWLISTS);
    HeadlessInjectKey(scan_of('s'), FALSE);
    if (shifted) key(SC_LSHIFT, false);
    key(SC_LALT, false);
    pump();
  }
  end();
}

TEST_F(DispatchTest, ACommandOrControlIdBelowTheProgramsOwnIsNoSystemMessage) {
  run_program();
  // Id 0x25 is WM_CLOSE's number: it must not end the program.
  WinSendMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(WM_CLOSE), 0);
  WinSendMsg(app()->hwndClient, WM_CONTROL, MPFROM2SHORT(WM_CLOSE, 0), 0);
  QMSG q{};
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  // Ids of pull-downs (5043, 5048, 5050) go to the default procedure quietly.
  for (USHORT id : {IDM_HOTKEYS, IDM_RECORDDELAY, IDM_RUNSPEED}) command(id);
  EXPECT_TRUE(WinIsWindow(hab, app()->hwndClient));
  end();
}

TEST_F(DispatchTest, LoggingToggledTwiceIsOnAgainAndDumpsTheObjectsEachTime) {
  run_program({"d"});
  add_group("G1");
  init_menu();
  EXPECT_TRUE(checked(IDM_LOGGING));
  size_t before = read("QUINTARO.DAT").size();
  command(IDM_LOGGING);
  EXPECT_EQ(app()->fLogging, 0);
  size_t once = read("QUINTARO.DAT").size();
  EXPECT_GT(once, before);  // the dump went to the trace
  init_menu();
  EXPECT_FALSE(checked(IDM_LOGGING));
  command(IDM_LOGGING);
  EXPECT_EQ(app()->fLogging, 1);
  EXPECT_GT(read("QUINTARO.DAT").size(), once);
  init_menu();
  EXPECT_TRUE(checked(IDM_LOGGING));
  answer(77, MBID_NO);
  end();
}

TEST_F(DispatchTest, HideModeFromTheMenuAlwaysAsksAndYesSwitchesIt) {
  run_program();
  HWND frame = app()->hwndFrame;
  // Once hidden nobody sees the question: hide mode answers it No, and only
  // a remote client (which is not asked) brings the window back.
  struct Step {
    bool shown;
    USHORT answer;
    USHORT fHide;
  } const kSteps[] = {{true, MBID_NO, 0}, {true, MBID_YES, 1}, {false, MBID_YES, 1}};
  for (const Step& s : kSteps) {
    if (s.shown)
      on_window(77, [&](HWND box) {
        EXPECT_EQ(text_of(box), "Hide Mode Confirmation");
        EXPECT_EQ(box_text(box), "Are you sure you want to enter Hide Mode ?");
        WinSendMsg(box, WM_COMMAND, MPFROMSHORT(s.answer), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      });
    size_t seen = boxes.size();
    testing::internal::CaptureStderr();
    WinSendMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(IDM_HIDEMODE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    pump();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.size(), seen + (s.shown ? 1 : 0));
    if (!s.shown) {
      EXPECT_NE(err.find("Hide Mode Confirmation: Are you sure you want to enter Hide Mode ?\n"
                         "QUINTARO: hide mode answers No"),
                std::string::npos)
          << err;
    }
    EXPECT_EQ(app()->fHide, s.fHide);
    EXPECT_EQ(WinIsWindowVisible(frame) != 0, s.fHide == 0);
    init_menu();
    EXPECT_EQ(checked(IDM_HIDEMODE), s.fHide == 1);
  }
  end();
}

TEST_F(DispatchTest, HideModeAndLoggingFromAWaitingRemoteClientReleaseIt) {
  run_program();
  HSYSSEM sem = 0;
  ASSERT_EQ(DosCreateSem(1, &sem, RMT_SEMNAME), 0);
  for (USHORT value : {1, 0}) {
    ASSERT_EQ(DosSemSet(sem), 0);
    WinPostMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(IDM_HIDEMODE), MPFROMSHORT(value));
    pump();
    EXPECT_EQ(app()->fHide, value);
    EXPECT_EQ(WinIsWindowVisible(app()->hwndFrame) != 0, value == 0);
    EXPECT_EQ(DosSemWait(sem, 0), 0) << "the client is released";
  }
  // Logging from a remote client toggles as from the menu and releases it.
  ASSERT_EQ(DosSemSet(sem), 0);
  command(IDM_LOGGING);
  EXPECT_EQ(app()->fLogging, 0);
  EXPECT_EQ(DosSemWait(sem, 0), 0);
  DosCloseSem(sem);
  EXPECT_TRUE(boxes.empty());  // no question on this path
  end();
}

TEST_F(DispatchTest, RecordDelayItemsSetTheDelayAndItsCheckMark) {
  run_program();
  const USHORT kDelays[] = {0, 5, 10, 15, 30, 60};
  init_menu();
  EXPECT_TRUE(checked(IDM_DELAY0));
  for (USHORT id = IDM_DELAY0; id <= IDM_DELAY60; ++id) {
    command(id);
    EXPECT_EQ(app()->idRecordDelayItem, id);
    EXPECT_EQ(app()->usRecordDelay, kDelays[id - IDM_DELAY0]);
    init_menu();
    for (USHORT other = IDM_DELAY0; other <= IDM_DELAY60; ++other) EXPECT_EQ(checked(other), other == id);
  }
  // The beeping switches of the recording layer show as check marks.
  qroReplayState()->fRecordBeeping = 0xFFFF;
  init_menu();
  EXPECT_TRUE(checked(IDM_RECORDBEEPING));
  EXPECT_FALSE(checked(IDM_RUNBEEPING));
  end();
}

TEST_F(DispatchTest, AboutShowsTheProductTitleAndThreeLines) {
  run_program();
  on_window(0, [&](HWND box) {
    EXPECT_EQ(text_of(box), "QUINTARO 3.00");
    press(SC_NEWLINE);
  });
  command(IDM_ABOUT);
  ASSERT_EQ(boxes.size(), 1u);
  std::string text = app()->szAboutText;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  end();
}

TEST_F(DispatchTest, DisplayLogStartsTheEditorOnTheLogAloneWithoutAShell) {
  // A data directory whose name a shell would split and expand.
  std::string odd = root + "my log's $HOME dir;/";
  std::filesystem::create_directories(odd);
  setenv("QUINTARO", odd.c_str(), 1);
  std::string args = root + "args.txt";
  std::string editor = root + "editor.sh";
  {
    std::ofstream s(editor);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << args << ".tmp'\nmv '" << args
      << ".tmp' '" << args << "'\n";
  }
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  setenv("QUINTARO_EDITOR", editor.c_str(), 1);
  run_program();
  command(IDM_DISPLAYLOG);
  for (int i = 0; i < 1000 && !std::filesystem::exists(args); ++i) usleep(10000);
  EXPECT_EQ(read_file(args), "[" + root + "my log's $HOME dir;/QUINTARO.LOG]\n");
  // A viewer that cannot be started, with nothing else on PATH to try,
  // leaves the program running and says so in a box.
  setenv("QUINTARO_EDITOR", (root + "no-such-viewer").c_str(), 1);
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  std::filesystem::create_directories(root + "nobin");
  setenv("PATH", (root + "nobin").c_str(), 1);
  on_window(0, [&](HWND) { press(SC_NEWLINE); });
  command(IDM_DISPLAYLOG);
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("no-such-viewer): not found"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(WinIsWindow(hab, app()->hwndClient));
  end();
}

TEST_F(DispatchTest, QuitDuringTheSaveQuestionDoesNotAnswerIt) {
  run_program();
  add_group("G1");  // a change
  ASSERT_EQ(pl()->fModified, 1);
  bool still_asking = false;
  on_window(77, [&](HWND box) {
    EXPECT_EQ(text_of(box), "Quit QUINTARO");
    EXPECT_EQ(box_text(box), "Do you want to save your changes ?");
    // A second Quit and a window manager's close while the question is up.
    WinPostMsg(0, WM_QUIT, 0, 0);
    WinPostMsg(0, WM_QUIT, 0, 0);
    later([&, box] {
      still_asking = WinIsWindow(hab, box) && WinIsWindowVisible(box);
      press(scan_of('y'));
    });
  });
  close_and_run();
  EXPECT_TRUE(still_asking);
  EXPECT_EQ(boxes.size(), 1u);
  // Yes saved the group.
  EXPECT_NE(read("0.PL").find("G1"), std::string::npos);
}

TEST_F(DispatchTest, OpenAsksAboutChangesAndAQuitMeanwhileWaitsForTheAnswer) {
  run_program();
  add_group("G1");
  bool still_asking = false;
  on_window(256, create_and_open("Second", "2.0"));
  on_window(77, [&](HWND box) {
    EXPECT_EQ(text_of(box), "Closing the Editor - 2.1 Product Level");
    WinPostMsg(0, WM_QUIT, 0, 0);
    later([&, box] {
      still_asking = WinIsWindow(hab, box) && WinIsWindowVisible(box);
      press(scan_of('n'));
    });
  });
  WinPostMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(IDM_OPEN), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  QMSG q{};
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  WinDispatchMsg(hab, &q);  // the Open command, with its dialog and question
  EXPECT_TRUE(still_asking);
  EXPECT_STREQ(app()->szTitle, "QUINTARO ! - Second - 2.0");
  EXPECT_EQ(read("0.PL").find("G1"), std::string::npos);  // No: not saved
  // The quit waited for the answer and comes now.
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
  end();
}

TEST_F(DispatchTest, ACancelledOpenKeepsTheProductLevelAndTellsARemoteClient) {
  run_program();
  PPLOBJECT before = pl();
  RMT_SETRETURNVALUE(0);
  on_window(256, cancel_dialog());
  command(IDM_OPEN);
  EXPECT_EQ(pl(), before);
  EXPECT_STREQ(app()->szTitle, "QUINTARO ! - Editor - 2.1");
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5);
  end();
}

TEST_F(DispatchTest, SaveAndQuitSavesWithoutAQuestionAndAFailedSaveStays) {
  run_program();
  add_group("G1");
  qroFailNextWrite(QRO_FAIL_WRITE);
  on_window(1, [&](HWND) { press(SC_NEWLINE); });  // the store's message
  command(IDM_SAVEQUIT);
  pump();
  EXPECT_TRUE(WinIsWindow(hab, app()->hwndClient));
  EXPECT_EQ(pl()->fModified, 1);  // nothing lost, nothing closed
  QMSG q{};
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  WinPostMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(IDM_SAVEQUIT), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  qroRunLoop();  // until the quit that followed the save
  end();
  EXPECT_NE(read("0.PL").find("G1"), std::string::npos);
  for (const Box& b : boxes) EXPECT_NE(b.caption, "Quit QUINTARO");
}

TEST_F(DispatchTest, TheEndOfARecordingShowsTheMainWindowUnlessHidden) {
  run_program();
  for (USHORT end_msg : {USHORT(JHK_EXITRECORD), USHORT(IDM_STOPRECORD), USHORT(IDM_STOPRECORD2)}) {
    WinShowWindow(app()->hwndFrame, FALSE);
    if (end_msg == JHK_EXITRECORD)
      WinSendMsg(app()->hwndClient, JHK_EXITRECORD, 0, 0);
    else
      WinSendMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(end_msg), 0);
    pump();
    EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame)) << end_msg;
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), pl()->hwndGroups) << end_msg;
  }
  app()->fHide = 1;
  WinShowWindow(app()->hwndFrame, FALSE);
  WinSendMsg(app()->hwndClient, JHK_EXITRECORD, 0, 0);
  EXPECT_FALSE(WinIsWindowVisible(app()->hwndFrame));
  EXPECT_STREQ(app()->szTitle, "QUINTARO ! - Editor - 2.1");
  end();
}

}  // namespace
