// QUINTARO on a real X display (a private Xvfb) against an X application
// that is not built on the layer (the tests' plain Xlib client): recorded
// through the Record command while a person types and clicks into it,
// replayed by Run Once into a freshly started copy, judged by a File
// Compare of the document it keeps; the own focus rule on the same display.
#include "app_fixture.h"
#include "klvhooks.h"
#include "klvutils.h"
// Xlib after the program's headers: its macros (None, Bool, Status) would
// clash with them.
#include "x11_fixture.h"
#include "messages.h"
#include "store.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kRunTimeoutMs = 30000;
// Set in the environment of the program that the signal test ends: the
// display to use.
constexpr const char* kChildDisplay = "QRO_X11_CHILD_DISPLAY";

class X11Program : public apptest::AppTest {
 protected:
  std::unique_ptr<xt::Xvfb> xvfb;
  Display* person = nullptr;  // a person at the display: input through XTEST of its own connection
  xt::Foreign app_under_test;

  void SetUp() override {
    AppTest::SetUp();
    // As the child of the signal test, on that test's display.
    std::string display;
    if (const char* given = getenv(kChildDisplay)) {
      display = given;
    } else {
      xvfb = std::make_unique<xt::Xvfb>();
      ASSERT_TRUE(xvfb->ok());
      display = xvfb->display();
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QUINTARO_BACKEND", "x11", 1);
    person = XOpenDisplay(display.c_str());
    ASSERT_NE(person, nullptr);
    // Dialog 256 by its messages: real clicks would need a display the
    // fixture's driver does not know.
    ASSERT_EQ(start({},
                    [this](HWND dlg) {
                      hab = WinQueryAnchorBlock(dlg);
                      WinSendMsg(dlg, WM_CONTROL, MPFROM2SHORT(apptest::kPlCreate, BN_CLICKED), 0);
                      WinSetDlgItemText(dlg, apptest::kPlProduct, const_cast<PSZ>("Editor"));
                      WinSetDlgItemText(dlg, apptest::kPlLevel, const_cast<PSZ>("2.1"));
                      WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(apptest::kPlOk),
                                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
                      SHORT n =
                          SHORT1FROMMR(WinSendDlgItemMsg(dlg, apptest::kPlList, LM_QUERYITEMCOUNT, 0, 0));
                      WinSendDlgItemMsg(dlg, apptest::kPlList, LM_SELECTITEM, MPFROMSHORT(n - 1),
                                        MPFROMSHORT(TRUE));
                      WinSendMsg(dlg, WM_CONTROL, MPFROM2SHORT(apptest::kPlOpen, BN_CLICKED), 0);
                      WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(apptest::kPlOk),
                                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
                    }),
              QRO_START_RUNNING);
    ASSERT_NE(pl(), nullptr);
    JHKDLL_CHANGEPLAYSPEED(0);
    JHKDLL_SETSTOPRECORDKEY(JHK_STOPKEY_DEFAULT);
    JHKDLL_SETSTOPPLAYKEY(JHK_STOPKEY_DEFAULT);
    RMT_SETRETURNVALUE(0);
  }

  void TearDown() override {
    if (pl()) pl()->fModified = 0;
    AppTest::TearDown();
    app_under_test.child.reset();
    if (person) XCloseDisplay(person);
    xvfb.reset();
    unsetenv("DISPLAY");
  }

  // The application under test, fresh, keeping its typed text in doc.txt.
  void start_app() {
    app_under_test.child.reset();
    std::remove(path("doc.txt").c_str());
    app_under_test = xt::start_foreign({"--geometry", "400x300+500+200", "--keep", path("doc.txt")});
    ASSERT_NE(app_under_test.window, 0u);
  }

  // Real time passes while the program handles what comes.
  void live(int ms) {
    for (int t = 0; t < ms; t += 2) {
      pump();
      usleep(2000);
    }
  }
  bool live_until(const std::function<bool()>& done, int ms) {
    for (int t = 0; t < ms; t += 2) {
      pump();
      if (done()) return true;
      usleep(2000);
    }
    return done();
  }

  // The person's hand: pointer, buttons and keys of the display.
  void move(int x, int y) {
    XTestFakeMotionEvent(person, -1, x, y, 0);
    XFlush(person);
    live(40);
  }
  void click(int x, int y) {
    move(x, y);
    XTestFakeButtonEvent(person, 1, True, 0);
    XFlush(person);
    live(40);
    XTestFakeButtonEvent(person, 1, False, 0);
    XFlush(person);
    live(40);
  }
  void key(KeySym ks) {
    KeyCode kc = XKeysymToKeycode(person, ks);
    XTestFakeKeyEvent(person, kc, True, 0);
    XFlush(person);
    live(30);
    XTestFakeKeyEvent(person, kc, False, 0);
    XFlush(person);
    live(30);
  }
  void type(const std::string& s) {
    for (char c : s) key(XStringToKeysym(std::string(1, c).c_str()));
  }

  // The default journal file: key A goes down and stays down for nine
  // seconds.
  void write_held_key() {
    std::string bytes;
    const ULONG classid = qroClassIdValue("Fo", 0);
    const QMSG script[] = {
        {0, WM_MOUSEMOVE, 0, 0, 1000, POINTL{10, 10}},
        {classid, WM_CHAR, MPFROMLONG(ULONG(KC_SCANCODE) | 1ul << 16 | 0x1Eul << 24), 0, 1100,
         POINTL{10, 10}},
        {classid, WM_CHAR, MPFROMLONG(ULONG(KC_SCANCODE | KC_KEYUP) | 1ul << 16 | 0x1Eul << 24), 0, 10100,
         POINTL{10, 10}},
    };
    for (const QMSG& m : script) {
      QROREC rec;
      qroRecEncode(&m, &rec);
      bytes.append(reinterpret_cast<const char*>(rec.ab), sizeof rec.ab);
    }
    write("QUINTARO.BIN", bytes);
  }

  bool running() const {
    return app()->fPlayingCases || app()->fPlayingGroup || app()->fForever || qroReplayState()->fPlaying;
  }

  PCASEREC add_case(const std::string& group, const std::string& name) {
    PCASEREC pc = static_cast<PCASEREC>(calloc(1, sizeof(CASEREC)));
    strcpy(pc->hdr.szType, "CASE");
    snprintf(pc->hdr.szName, sizeof pc->hdr.szName, "%s", name.c_str());
    pc->usConfirmStyle = CONFIRM_NONE;
    pc->usBitmapStyle = BITMAP_NONE;
    USHORT rc = 0;
    qroAddCaseToGroup(pl(), group.c_str(), pc, &rc);
    EXPECT_EQ(rc, OBJ_OK);
    return pc;
  }
  HWND case_list(const std::string& group) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, const_cast<PSZ>(group.c_str()));
    return reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(pl()->hwndGroups, i))->hwndCaseList;
  }
  void select_case(HWND list, const std::string& name) {
    LST_SELECTITEM(list, LIT_NONE, FALSE);
    LST_SELECTITEM(list, LST_FIND(list, LIT_FIRST, const_cast<PSZ>(name.c_str())), TRUE);
    WinSetFocus(HWND_DESKTOP, list);
  }

  std::vector<std::string> result_lines() const {
    std::vector<std::string> v;
    std::istringstream in(read("QUINTARO.LOG"));
    std::string line;
    while (std::getline(in, line))
      for (const char* s : {"  SUCCEEDED", "  FAILED", "  SCREEN FAILURE", "  CONFIRM_ERROR"})
        if (line.rfind(s, 0) == 0) v.push_back(line.substr(2, 14));
    return v;
  }
};

TEST_F(X11Program, RecordsAForeignApplicationThroughTheRecordCommandAndJudgesItsReplays) {
  start_app();
  PCASEREC pc = add_case("G", "typing");
  pc->usConfirmStyle = CONFIRM_FILES;
  snprintf(pc->szConfirmFile1, sizeof pc->szConfirmFile1, "%s", path("doc.txt").c_str());
  snprintf(pc->szConfirmFile2, sizeof pc->szConfirmFile2, "%s", path("expected.txt").c_str());
  HWND list = case_list("G");

  // Record: F6 on the case, then the person works in the application and
  // ends with the stop-record key.
  select_case(list, "typing");
  command(IDM_RECORD);
  ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording != 0; }, 5000));
  EXPECT_FALSE(WinIsWindowVisible(app()->hwndFrame));
  click(700, 350);
  type("abc");
  live(300);
  move(650, 300);  // a last event after the typing: the document is written by then
  key(XK_Num_Lock);
  ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording == 0; }, 5000));
  EXPECT_EQ(read("doc.txt"), "abc");
  EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame));
  EXPECT_GT(file_size("0.CSE"), 26 * 8);

  // Replayed into a fresh application: File Compare with the expected
  // document passes, with a changed one fails.
  for (const char* expected : {"abc", "abd"}) {
    SCOPED_TRACE(expected);
    start_app();
    write("expected.txt", expected);
    select_case(list, "typing");
    command(IDM_RUN);
    EXPECT_TRUE(running());
    ASSERT_TRUE(live_until([this] { return !running(); }, kRunTimeoutMs));
    EXPECT_EQ(read("doc.txt"), "abc");
    EXPECT_EQ(xt::pressed_soon(person, ""), "");  // no key or button left down
  }
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"SUCCEEDED     ", "FAILED        "}));
  EXPECT_TRUE(WinIsWindowVisible(app()->hwndFrame));
}

TEST_F(X11Program, AnOwnFocusHoldsUntilTheNextInputThenTheDisplaysFocusWindowCounts) {
  start_app();
  // The pointer over the application: with focus PointerRoot it has the
  // display's keyboard.
  move(700, 350);
  ASSERT_TRUE(live_until([] { return (WinQueryFocus(HWND_DESKTOP) & 0xFF000000u) == 0xFF000000u; }, 3000));

  // Hidden frame, own focus: it is what the program reads back, and so a
  // selection made then is found.
  WinShowWindow(app()->hwndFrame, FALSE);
  PCASEREC pc = add_case("G", "c1");
  (void)pc;
  LST_SELECTITEM(pl()->hwndGroups, 0, TRUE);
  WinSetFocus(HWND_DESKTOP, pl()->hwndGroups);
  live(100);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), pl()->hwndGroups);
  HWND hwndList = 0;
  SHORT sKind = 0, sIndex = 0;
  CHAR szName[QRO_CCHNAME] = "";
  EXPECT_TRUE(qroGetSelection(&hwndList, &sKind, &sIndex, szName));
  EXPECT_EQ(sKind, LISTTYPE_GROUPS);
  EXPECT_STREQ(szName, "G");

  // A replayed click into the application: from then on its window is the
  // focus window again.
  std::string bytes;
  const QMSG script[] = {
      {0, WM_MOUSEMOVE, 0, 0, 1000, POINTL{10, 10}},
      {0, WM_MOUSEMOVE, 0, 0, 1050, POINTL{720, 768 - 360}},
      {0, WM_BUTTON1DOWN, 0, 0, 1100, POINTL{720, 768 - 360}},
      {0, WM_BUTTON1UP, 0, 0, 1150, POINTL{720, 768 - 360}},
  };
  for (const QMSG& m : script) {
    QROREC rec;
    qroRecEncode(&m, &rec);
    bytes.append(reinterpret_cast<const char*>(rec.ab), sizeof rec.ab);
  }
  write("click.CSE", bytes);
  JHKDLL_BEGINPLAY(path("click.CSE").c_str(), "");
  ASSERT_TRUE(live_until([] { return !qroReplayState()->fPlaying; }, 10000));
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  EXPECT_EQ(focus & 0xFF000000u, 0xFF000000u);
  CHAR szClass[80] = "";
  WinQueryClassName(focus, sizeof szClass, szClass);
  EXPECT_STREQ(szClass, "ForeignClass");

  // Shown again, the frame takes the display's focus with the own focus.
  WinSetWindowPos(app()->hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER);
  WinSetFocus(HWND_DESKTOP, pl()->hwndGroups);
  move(710, 355);  // input ends the hold: the display's focus window is now ours
  live(100);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), pl()->hwndGroups);
}

// The same with a real X program of x11-apps: xedit, judged by a colour
// Screen Comparison of the whole screen.
TEST_F(X11Program, RecordsXeditAndAReplayIntoAFreshXeditMatchesTheScreen) {
  auto start_xedit = [this] {
    app_under_test.child.reset();
    app_under_test.child =
        std::make_unique<xt::Child>(std::vector<std::string>{"xedit", "-geometry", "500x400+400+150"}, true);
    ASSERT_TRUE(app_under_test.child->started());
    // Up when its window has painted: the screen stops changing.
    ASSERT_TRUE(live_until(
        [this] {
          return xt::run_output({"xdotool", "search", "--onlyvisible", "--class", "Xedit"}).size() > 0;
        },
        10000));
    live(800);
  };
  start_xedit();
  PCASEREC pc = add_case("G", "xedit");
  pc->usBitmapStyle = BITMAP_COLOR;
  strcpy(pc->szBitmapFile1, "xedit.BMP");
  HWND list = case_list("G");
  select_case(list, "xedit");
  command(IDM_RECORD);
  ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording != 0; }, 5000));
  click(650, 400);
  type("hello");
  live(500);
  move(640, 390);
  live(300);
  key(XK_Num_Lock);
  ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording == 0; }, 5000));
  EXPECT_GT(file_size("xedit.BMP"), 1024L * 768 * 3);

  start_xedit();
  // A fresh xedit is not what the recording left on screen ...
  HBITMAP hbm = UTL_GETSCREENBITMAP(hab, FALSE);
  ASSERT_NE(hbm, 0u);
  ASSERT_EQ(UTL_SAVEBITMAPTOFILE(hab, hbm, const_cast<PSZ>(path("fresh.BMP").c_str())), 0);
  GpiDeleteBitmap(hbm);
  EXPECT_EQ(UTL_COMPAREFILES(const_cast<PSZ>(path("fresh.BMP").c_str()),
                             const_cast<PSZ>(path("xedit.BMP").c_str())),
            0);
  // ... the replay makes it so.
  select_case(list, "xedit");
  command(IDM_RUN);
  ASSERT_TRUE(live_until([this] { return !running(); }, kRunTimeoutMs));
  EXPECT_EQ(result_lines(), std::vector<std::string>{"SUCCEEDED     "});
  EXPECT_EQ(xt::pressed_soon(person, ""), "");
}

// A foreign application that catches up late: its drawing is seen through
// DAMAGE while the program waits for the screen inside the end of the
// replay, and the reference is taken once it has come to rest.
TEST_F(X11Program, AScreenComparisonWaitsForAForeignApplicationThatRepaintsLate) {
  struct Row {
    const char* what;
    const char* recorded;  // the application's script while recording
    const char* replayed;  // and while replaying
    ULONG timeout_ms;
    const char* verdict;
    int runs;
  };
  // The last row waits out its whole time-out each run: kept short, and
  // run fewer times than on the headless desktop.
  const Row kRows[] = {
      {"repaints 300 ms after the last event", "300:1", "300:1", QRO_TIMEOUT_DEFAULT, "SUCCEEDED     ", 20},
      {"the same, compared once at once (time-out 0)", "300:1", "300:1", 0, "SCREEN FAILURE", 20},
      {"shows the reference for 50 ms, then changes", "0:1", "0:1,50:2", 300, "SCREEN FAILURE", 10},
  };
  PCASEREC pc = add_case("G", "late");
  pc->usBitmapStyle = BITMAP_COLOR;
  strcpy(pc->szBitmapFile1, "late.BMP");
  pc->settings.fPresent = 1;
  HWND list = case_list("G");
  auto start_client = [this](const char* script) {
    app_under_test.child.reset();
    app_under_test = xt::start_foreign({"--geometry", "300x200+500+200", "--on-x", script});
    ASSERT_NE(app_under_test.window, 0u);
  };
  const char* recorded = nullptr;
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    if (!recorded || strcmp(recorded, r.recorded) != 0) {
      // Recorded ending on its last real event: a settle interval longer
      // than the repaint's delay puts the repaint into the reference.
      ASSERT_NO_FATAL_FAILURE(start_client(r.recorded));
      pc->settings.ulSettleMs = 500;
      pc->settings.ulTimeoutMs = QRO_TIMEOUT_DEFAULT;
      select_case(list, "late");
      command(IDM_RECORD);
      ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording != 0; }, 5000));
      click(600, 300);
      key(XK_x);
      key(XK_Num_Lock);
      ASSERT_TRUE(live_until([] { return qroReplayState()->fRecording == 0; }, 10000));
      recorded = r.recorded;
    }
    ASSERT_NO_FATAL_FAILURE(start_client(r.replayed));
    pc->settings.ulSettleMs = QRO_SETTLE_DEFAULT;
    pc->settings.ulTimeoutMs = r.timeout_ms;
    std::remove(path("QUINTARO.LOG").c_str());
    for (int run = 0; run < r.runs; ++run) {
      // The application as it starts (button 3 reaches it wherever the
      // keyboard's focus is).
      move(600, 300);
      XTestFakeButtonEvent(person, 3, True, 0);
      XTestFakeButtonEvent(person, 3, False, 0);
      XFlush(person);
      live(10);
      select_case(list, "late");
      command(IDM_RUN);
      ASSERT_TRUE(live_until([this] { return !running(); }, kRunTimeoutMs));
    }
    EXPECT_EQ(result_lines(), std::vector<std::string>(size_t(r.runs), r.verdict));
  }
}

TEST_F(X11Program, AReplayStoppedWhileAKeyIsDownLeavesItUp) {
  write_held_key();
  JHKDLL_INITPLAY();
  command(IDM_PLAYFIRST);
  ASSERT_TRUE(live_until([] { return qroReplayState()->usRecordIndex >= 3; }, 10000));
  EXPECT_EQ(xt::pressed_soon(person, "key 38 "), "key 38 ");
  command(IDM_PLAYDEFAULT);  // 5037: stop the replay
  EXPECT_FALSE(qroReplayState()->fPlaying);
  EXPECT_EQ(xt::pressed_soon(person, ""), "");
}

// The program that the signal test ends: replays the default journal
// file, whose key goes down and stays down for nine seconds, says "pressed"
// once the key is down and lives on until it is ended. Skipped when run on
// its own.
TEST_F(X11Program, ChildReplaysAHeldKeyUntilItIsEnded) {
  if (!getenv(kChildDisplay)) GTEST_SKIP() << "run by SignalsLeaveNoKeyDown";
  write_held_key();
  // 5063 keeps the hook library's replay state, which outlives the last
  // child on this display: start from a clean one.
  JHKDLL_INITPLAY();
  command(IDM_PLAYFIRST);  // replay the current recording path
  ASSERT_TRUE(live_until([] { return qroReplayState()->usRecordIndex >= 3; }, 10000));
  std::printf("pressed\n");
  std::fflush(stdout);
  live(20000);
}

}  // namespace

// QUINTARO ended by a signal in the middle of a replay that holds a key
// down: SIGTERM, SIGINT and SIGHUP leave no key down on the server; SIGKILL
// cannot be caught, and the server keeps the key down (shown, then let go).
TEST(X11ProgramSignals, SignalsLeaveNoKeyDownAndSigkillLeavesTheKeyDown) {
  xt::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
  Display* person = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(person, nullptr);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    xt::Child child({xt::helper_path("x11_program_test"), "--gtest_filter=X11Program.ChildReplaysAHeldKey*"},
                    true, {std::string(kChildDisplay) + "=" + xvfb.display()});
    ASSERT_TRUE(child.started());
    std::string line;
    ASSERT_TRUE(child.wait_for("pressed", &line, 30000));
    EXPECT_EQ(xt::pressed_soon(person, "key 38 "), "key 38 ");
    kill(child.pid(), sig);
    int status = child.wait_exit(10000);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (sig == SIGKILL) {
      EXPECT_EQ(xt::pressed(person), "key 38 ");  // what the server leaves down
      XTestFakeKeyEvent(person, 38, False, 0);
      XSync(person, False);
    }
    EXPECT_EQ(xt::pressed_soon(person, ""), "");
  }
  XCloseDisplay(person);
}
