// The main window's side of remote control, in process: the four requests as
// KLVHOOKS posts them (names as atoms), the busy rules, selections kept while
// busy and applied in order before a later request, the list that a command
// gives the focus to.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "remote_test_util.h"
#include "messages.h"
#include "klvutils.h"
#include "klvhooks.h"

namespace {

class RemoteDispatch : public apptest::AppTest {
 protected:
  HATOMTBL atoms = 0;

  void SetUp() override {
    AppTest::SetUp();
    write("QUINTARO.PL", rtest::pl_list({{"Demo", "1.0", "0.PL"}}));
    write("0.PL",
          rtest::data_file({{"Alpha", {"A1", "A2"}}, {"Beta", {"B1"}}, {"Test 2", {"T2"}}, {"Test", {"T1"}}},
                           {{"A1", "", 0}, {"A2", "", 0}, {"B1", "", 0}, {"T2", "", 0}, {"T1", "", 0}}));
    ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
    atoms = WinQuerySystemAtomTable();
    RMT_SETRETURNVALUE(0);
  }

  ATOM atom(const char* s) { return WinAddAtom(atoms, s); }
  void post(USHORT msg, MPARAM mp1, MPARAM mp2) {
    WinPostMsg(app()->hwndClient, msg, mp1, mp2);
    pump();
  }
  void select_group(const char* g, USHORT flag) {
    post(RMT_SELECT_GROUP, MPFROMSHORT(atom(g)), MPFROMSHORT(flag));
  }
  void select_case(const char* g, const char* c, USHORT flag) {
    post(RMT_SELECT_CASE, MPFROM2SHORT(atom(g), atom(c)), MPFROMSHORT(flag));
  }
  HWND case_list(const char* g) {
    return WinWindowFromID(UTL_FINDCHILDWINDOW(app()->hwndClient, (PSZ)g), FID_CLIENT);
  }
  // The selected items of a list, by name.
  std::vector<std::string> selected(HWND list) {
    std::vector<std::string> out;
    for (SHORT i = LST_GETSELECTION(list, LIT_FIRST); i >= 0; i = LST_GETSELECTION(list, i)) {
      char buf[41] = "";
      LST_FINDTEXT(list, i, sizeof buf, buf);
      out.push_back(buf);
    }
    return out;
  }
  void busy(bool on) { qroReplayState()->fPlaying = on ? 1 : 0; }
};

TEST_F(RemoteDispatch, SelectionsFindTheirNamesReadAndDeleteTheAtomsOrSet5) {
  ATOM a = atom("Alpha");
  WinAddAtom(atoms, "Alpha");  // the request's own use is the second
  post(RMT_SELECT_GROUP, MPFROMSHORT(a), MPFROMSHORT(1));
  EXPECT_EQ(WinQueryAtomUsage(atoms, a), 1u) << "the request's use was deleted";
  WinDeleteAtom(atoms, a);
  EXPECT_EQ(selected(pl()->hwndGroups), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(app()->hwndRemoteList, pl()->hwndGroups);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);

  select_case("Alpha", "A2", 1);
  HWND alpha = case_list("Alpha");
  ASSERT_NE(alpha, 0u);
  EXPECT_EQ(app()->hwndRemoteList, alpha);
  EXPECT_EQ(selected(alpha), std::vector<std::string>{"A2"});
  select_case("Alpha", "A2", 0);
  EXPECT_TRUE(selected(alpha).empty());
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);

  struct Miss {
    const char* group;
    const char* name;  // nullptr: a group selection
    bool list_kept;    // hwndRemoteList still names a list
  } misses[] = {{"Gamma", nullptr, true}, {"Alpha", "B1", true}, {"Gamma", "A1", false}};
  for (auto& m : misses) {
    RMT_SETRETURNVALUE(0);
    if (m.name)
      select_case(m.group, m.name, 1);
    else
      select_group(m.group, 1);
    EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5) << m.group;
    EXPECT_EQ(app()->hwndRemoteList != 0, m.list_kept) << m.group;
  }
  EXPECT_EQ(selected(pl()->hwndGroups), std::vector<std::string>{"Alpha"}) << "nothing else selected";
  EXPECT_TRUE(selected(alpha).empty());
}

TEST_F(RemoteDispatch, ACaseIsLookedUpInTheFirstGroupWindowWhoseTitleBeginsWithTheName) {
  HWND first = UTL_FINDCHILDWINDOW(app()->hwndClient, (PSZ) "Test");
  ASSERT_NE(first, 0u);
  char title[41] = "";
  WinQueryWindowText(first, sizeof title, title);
  select_case("Test", std::string(title) == "Test" ? "T1" : "T2", 1);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
  EXPECT_EQ(app()->hwndRemoteList, WinWindowFromID(first, FID_CLIENT));
  // The other window's case is not in the first one's list.
  select_case("Test", std::string(title) == "Test" ? "T2" : "T1", 1);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5);
}

TEST_F(RemoteDispatch, SelectionsWhileBusyAreKeptRetriedAndAppliedInOrderBeforeALaterCommand) {
  busy(true);
  select_group("Alpha", 1);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 2);
  select_group("Beta", 1);
  select_group("Alpha", 0);
  select_case("Beta", "B1", 1);
  EXPECT_TRUE(selected(pl()->hwndGroups).empty()) << "nothing applied while busy";
  // Each retry while still busy says 2 again.
  RMT_SETRETURNVALUE(0);
  HeadlessAdvanceClock(100);
  pump();
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 2);
  EXPECT_TRUE(selected(pl()->hwndGroups).empty());
  // Idle again; before the timer comes round, a command arrives: the kept
  // selections go first, in the order they came, then the command (Logging)
  // runs on the list the last of them touched, the focus left where it was.
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  busy(false);
  RMT_SETRETURNVALUE(0);
  EXPECT_EQ(app()->fLogging, 1);
  post(RMT_COMMAND, MPFROMSHORT(IDM_LOGGING), 0);
  EXPECT_EQ(selected(pl()->hwndGroups), std::vector<std::string>{"Beta"});
  EXPECT_EQ(selected(case_list("Beta")), std::vector<std::string>{"B1"});
  EXPECT_EQ(app()->hwndRemoteList, case_list("Beta"));
  EXPECT_EQ(pl()->hwndSelList, case_list("Beta")) << "the selection the menu rules read";
  EXPECT_EQ(pl()->sSelKind, LISTTYPE_CASES);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), focus) << "the focus is not moved";
  EXPECT_EQ(app()->fLogging, 0);
  EXPECT_EQ(app()->fRemoteCommand, 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
}

TEST_F(RemoteDispatch, KeptSelectionsAreAppliedByTheTimerOnceIdle) {
  busy(true);
  select_group("Beta", 1);
  busy(false);
  EXPECT_TRUE(selected(pl()->hwndGroups).empty());
  HeadlessAdvanceClock(100);
  pump();
  EXPECT_EQ(selected(pl()->hwndGroups), std::vector<std::string>{"Beta"});
  // A later selection while none is kept is applied at once.
  select_group("Alpha", 1);
  EXPECT_EQ(selected(pl()->hwndGroups), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(RemoteDispatch, ACommandOrAnOpenWhileBusyIsRefusedWith2AndItsClientReleased) {
  struct Case {
    const char* what;
    bool recording;  // else replaying
    bool open;       // else a command
  } cases[] = {{"command while replaying", false, false},
               {"command while recording", true, false},
               {"open while replaying", false, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    HSYSSEM sem = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem, RMT_SEMNAME), 0);
    DosSemSet(sem);
    (c.recording ? qroReplayState()->fRecording : qroReplayState()->fPlaying) = 1;
    RMT_SETRETURNVALUE(0);
    ATOM p = atom("Demo"), l = atom("1.0");
    if (c.open)
      post(RMT_OPEN_PRODUCTLEVEL, MPFROM2SHORT(p, l), 0);
    else
      post(RMT_COMMAND, MPFROMSHORT(IDM_LOGGING), 0);
    EXPECT_EQ(RMT_QUERYRETURNVALUE(), 2);
    EXPECT_EQ(DosSemWait(sem, SEM_IMMEDIATE_RETURN), 0) << "the waiting client is released";
    EXPECT_EQ(app()->fLogging, 1) << "the command did not run";
    if (c.open) {
      EXPECT_EQ(WinQueryAtomUsage(atoms, p), 0u) << "the open's atoms are deleted all the same";
      EXPECT_STREQ(app()->RemotePLRequest.szProduct, "");
    } else {
      WinDeleteAtom(atoms, p);
      WinDeleteAtom(atoms, l);
    }
    qroReplayState()->fRecording = qroReplayState()->fPlaying = 0;
    DosCloseSem(sem);
  }
}

TEST_F(RemoteDispatch, AnOpenRequestFillsTheRemoteRequestAndOpensThroughOpen) {
  ATOM p = atom("Demo"), l = atom("1.0");
  app()->fHide = 1;  // Open starts its dialog from the request in hide mode
  post(RMT_OPEN_PRODUCTLEVEL, MPFROM2SHORT(p, l), 0);
  pump();
  EXPECT_STREQ(app()->RemotePLRequest.szProduct, "Demo");
  EXPECT_STREQ(app()->RemotePLRequest.szLevel, "1.0");
  EXPECT_STREQ(app()->RemotePLRequest.szAttachFile, "");
  EXPECT_EQ(WinQueryAtomUsage(atoms, p), 0u);
  EXPECT_EQ(WinQueryAtomUsage(atoms, l), 0u);
  ASSERT_NE(pl(), nullptr);
  EXPECT_STREQ(pl()->hdr.szProduct, "Demo");
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
}

TEST_F(RemoteDispatch, ARunCommandWithNothingSelectedReleasesItsClientWith5) {
  HSYSSEM sem = nullptr;
  ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem, RMT_SEMNAME), 0);
  DosSemSet(sem);
  post(RMT_COMMAND, MPFROMSHORT(IDM_RUN), 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5);
  EXPECT_EQ(DosSemWait(sem, SEM_IMMEDIATE_RETURN), 0);
  EXPECT_EQ(app()->fPlayingGroup + app()->fPlayingCases, 0);
  DosCloseSem(sem);
}

// A command outside the exports' table, posted by a client itself, never
// reaches the dispatcher, idle or busy: 5, and the client released.
TEST_F(RemoteDispatch, ACommandOutsideTheTableIsRefusedWith5AndItsClientReleasedBusyOrNot) {
  std::remove(path("0.PL").c_str());  // a save on the way out would write it again
  struct Case {
    unsigned long mp1;
    bool busy;
  } cases[] = {{IDM_QUIT, false},       {IDM_OPEN, false},  {IDM_ABOUT, false},
               {IDM_STOPRECORD, false}, {0, false},         {0xFFFF, false},
               {0x13A90000, false},     {IDM_CREATE, true}, {IDM_QUIT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mp1) + (c.busy ? " busy" : ""));
    HSYSSEM sem = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem, RMT_SEMNAME), 0);
    DosSemSet(sem);
    busy(c.busy);
    RMT_SETRETURNVALUE(0);
    post(RMT_COMMAND, MPARAM(c.mp1), 0);
    EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5);
    EXPECT_EQ(DosSemWait(sem, SEM_IMMEDIATE_RETURN), 0) << "the waiting client is released";
    EXPECT_EQ(app()->fRemoteCommand, 0);
    busy(false);
    DosCloseSem(sem);
  }
  EXPECT_FALSE(exists("0.PL")) << "nothing saved";
  EXPECT_TRUE(boxes.empty()) << "no About box, no question";
  // A command of the table goes through as ever.
  RMT_SETRETURNVALUE(0);
  post(RMT_COMMAND, MPFROMSHORT(IDM_LOGGING), 0);
  EXPECT_EQ(app()->fLogging, 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
}

}  // namespace

namespace {

// A remote Run or Record acts on the list the client selected in while
// another window holds the keyboard focus, and leaves the focus there.
TEST_F(RemoteDispatch, RemoteRunsAndRecordActOnTheSelectedListWhereverTheFocusIs) {
  WinRegisterClass(hab, (PSZ) "qroDecoy", WinDefWindowProc, 0, 0);
  HWND decoy = WinCreateWindow(HWND_DESKTOP, (PSZ) "qroDecoy", (PSZ) "decoy", WS_VISIBLE, 0, 0, 50, 50, 0,
                               HWND_TOP, 9, nullptr, nullptr);
  ASSERT_NE(decoy, 0u);
  app()->fHide = 1;  // as for an unattended run: the end of a run leaves the frame and the focus alone
  struct Case {
    const char* what;
    const char* group;
    const char* kase;  // nullptr: the group is selected in the groups list
    USHORT cmd;
  } cases[] = {{"Run Once on a case list", "Alpha", "A2", IDM_RUN},
               {"Run Once on the groups list", "Beta", nullptr, IDM_RUN},
               {"Record", "Beta", "B1", IDM_RECORD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, decoy));
    if (c.kase)
      select_case(c.group, c.kase, 1);
    else
      select_group(c.group, 1);
    HWND list = c.kase ? case_list(c.group) : pl()->hwndGroups;
    HSYSSEM sem = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem, RMT_SEMNAME), 0);
    DosSemSet(sem);
    RMT_SETRETURNVALUE(0);
    WinPostMsg(app()->hwndClient, RMT_COMMAND, MPFROMSHORT(c.cmd), 0);
    pump();
    EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0) << "the command found its selection";
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), decoy) << "the focus is not moved";
    EXPECT_EQ(pl()->hwndSelList, list);
    if (c.cmd == IDM_RUN) {
      EXPECT_EQ(app()->hwndRunList, c.kase ? list : case_list("Beta"));
      EXPECT_EQ(app()->fPlayingCases + app()->fPlayingGroup, 0) << "the run went through and ended";
    } else {
      EXPECT_STREQ(app()->szRecordCase, "B1");
      EXPECT_EQ(qroReplayState()->fRecording, 1);
      WinSendMsg(app()->hwndClient, WM_COMMAND, MPFROMSHORT(IDM_STOPRECORD), 0);
      EXPECT_EQ(qroReplayState()->fRecording, 0);
    }
    if (c.kase)
      select_case(c.group, c.kase, 0);
    else
      select_group(c.group, 0);
    DosCloseSem(sem);
  }
  // Record with no case selected says so: 5.
  RMT_SETRETURNVALUE(0);
  post(RMT_COMMAND, MPFROMSHORT(IDM_RECORD), 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 5);
  WinDestroyWindow(decoy);
  pl()->fModified = 0;  // the recorded case is not saved on the way out
}

// The status query follows what the program does; the cases query without
// a product level open has nothing to answer.
TEST_F(RemoteDispatch, TheStatusQueryFollowsTheProgramAndTheCasesQueryNeedsAnOpenLevel) {
  RMTSTATUS st{};
  ASSERT_EQ(RMT_QUERYSTATUS(&st), 0);
  EXPECT_EQ(st.fRecording + st.fPlaying + st.fRunning + st.fModified + st.fReadOnly, 0);
  EXPECT_EQ(st.fLevelOpen, 1);
  qroReplayState()->fPlaying = 1;
  app()->fHide = 1;
  pl()->fModified = 1;
  ASSERT_EQ(RMT_QUERYSTATUS(&st), 0);
  EXPECT_EQ(st.fPlaying, 1);
  EXPECT_EQ(st.fHide, 1);
  EXPECT_EQ(st.fModified, 1);
  qroReplayState()->fPlaying = 0;
  pl()->fModified = 0;
  ULONG n = 0;
  EXPECT_EQ(RMT_QUERYCASES(nullptr, 0, &n), 0);
  EXPECT_EQ(n, 9u);  // four groups, five cases
  PPLOBJECT open = pl();
  app()->pCurrentPL = nullptr;
  EXPECT_EQ(RMT_QUERYCASES(nullptr, 0, &n), RMT_RC_NOTFOUND);
  EXPECT_EQ(n, 0u);
  app()->pCurrentPL = open;
}

}  // namespace
