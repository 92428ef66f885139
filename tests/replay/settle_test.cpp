// A Screen Comparison judged once the application has caught up, and the
// reference bitmap taken once the screen has come to rest, on the headless
// desktop with the virtual clock.
//
// The application under test is a window on a thread of its own (its own
// anchor block and queue), as another program would be: it draws at its own
// times while the program's thread waits for the screen inside the end of
// the replay. Both threads share the virtual clock, so its timers fire at
// exactly their times and no waiting takes real time.
#include <fstream>
#include <future>
#include <thread>

#include "pl_gpi.h"
#include "replay_fixture.h"

using namespace replaytest;

namespace {

constexpr USHORT kSetColour = WM_USER + 1;  // mp1: the colour to show now; the script stops
constexpr USHORT kAppId = 77;
constexpr LONG kStart = CLR_WHITE;

// What the application does after each key 'x': show `colour` `ms` after it.
struct Step {
  ULONG ms;
  LONG colour;
  std::string file = {};  // written ("done") right after this step's repaint
};

class App {
 public:
  explicit App(std::vector<Step> script) : script_(std::move(script)) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] { run(ready); });
    ready.get_future().wait();
  }
  ~App() {
    WinPostMsg(hwnd, WM_QUIT, 0, 0);
    thread_.join();
  }
  // Shows `colour` at once, synchronously; a running script stops.
  void show(LONG colour) { WinSendMsg(hwnd, kSetColour, MPFROMLONG(colour), 0); }

  HWND hwnd = 0;

 private:
  void run(std::promise<void>& ready) {
    HeadlessShareVirtualClock(TRUE);
    hab_ = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab_, 0);
    WinRegisterClass(hab_, const_cast<PSZ>("#7Late"), Proc, CS_SIZEREDRAW, sizeof(App*));
    hwnd = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("#7Late"), const_cast<PSZ>(""), 0, 200, 100, 100,
                           100, 0, HWND_TOP, kAppId, nullptr, nullptr);
    WinSetWindowPtr(hwnd, 0, this);
    WinShowWindow(hwnd, TRUE);
    WinUpdateWindow(hwnd);
    ready.set_value();
    QMSG q;
    while (WinGetMsg(hab_, &q, 0, 0, 0)) WinDispatchMsg(hab_, &q);
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab_);
    HeadlessShareVirtualClock(FALSE);
  }

  void paint_now(LONG colour) {
    colour_ = colour;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    WinUpdateWindow(hwnd);
  }
  // The steps whose time has come, then a timer for the next one.
  void go_on() {
    WinStopTimer(hab_, hwnd, 1);
    const ULONG gone = WinGetCurrentTime(hab_) - key_ms_;
    while (next_ < script_.size() && script_[next_].ms <= gone) {
      const Step& step = script_[next_++];
      paint_now(step.colour);
      if (!step.file.empty()) std::ofstream(step.file) << "done";
    }
    if (next_ < script_.size()) WinStartTimer(hab_, hwnd, 1, script_[next_].ms - gone);
  }

  static MRESULT Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    App* a = static_cast<App*>(WinQueryWindowPtr(hwnd, 0));
    if (!a) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
      case WM_CHAR:
        if (!(SHORT1FROMMP(mp1) & KC_KEYUP) && (SHORT1FROMMP(mp1) & KC_CHAR) && SHORT1FROMMP(mp2) == 'x') {
          a->key_ms_ = WinGetCurrentTime(a->hab_);
          a->next_ = 0;
          a->go_on();
        }
        return MRESULT(TRUE);
      case WM_TIMER:
        a->go_on();
        return 0;
      case kSetColour:
        WinStopTimer(a->hab_, hwnd, 1);
        a->next_ = a->script_.size();
        a->paint_now(LONG(LONGFROMMP(mp1)));
        return 0;
      case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        RECTL r;
        WinQueryWindowRect(hwnd, &r);
        WinFillRect(hps, &r, a->colour_);
        WinEndPaint(hps);
        return 0;
      }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }

  std::vector<Step> script_;
  std::thread thread_;
  HAB hab_ = 0;
  LONG colour_ = kStart;
  ULONG key_ms_ = 0;
  size_t next_ = 0;
};

class SettleTest : public ReplayTest {
 protected:
  // A small screen: each capture costs less, and some cases take dozens.
  SettleTest() : ReplayTest("320x240") {}

  void SetUp() override {
    ReplayTest::SetUp();
    HeadlessShareVirtualClock(TRUE);
  }
  void TearDown() override {
    app.reset();
    HeadlessShareVirtualClock(FALSE);
    ReplayTest::TearDown();
  }

  void start_app(std::vector<Step> script) {
    app = std::make_unique<App>(std::move(script));
    WinSetFocus(HWND_DESKTOP, app->hwnd);
    pump();
  }

  // The screen as it is, saved as a colour bitmap file.
  void save_screen(const std::string& name) {
    HBITMAP hbm = UTL_GETSCREENBITMAP(hab, FALSE);
    ASSERT_NE(hbm, 0u);
    ASSERT_EQ(UTL_SAVEBITMAPTOFILE(hab, hbm, const_cast<PSZ>(path(name).c_str())), 0);
    GpiDeleteBitmap(hbm);
  }
  bool same_files(const std::string& a, const std::string& b) {
    return UTL_COMPAREFILES(const_cast<PSZ>(path(a).c_str()), const_cast<PSZ>(path(b).c_str())) == 1;
  }

  // A recording of the key 'x' typed into the application (after a pointer
  // move, record 0, which is never replayed).
  void record_x(const std::string& rec, const char* bitmap = nullptr) {
    JHKDLL_BEGINRECORD(path(rec).c_str(), bitmap ? path(bitmap).c_str() : nullptr, JHKDLL_GETSTOPRECORDKEY());
    ASSERT_TRUE(qroReplayState()->fRecording);
    move_to(app->hwnd, 50, 50);
    type("x");
    press(SC_NUMLOCK);  // the stop-record key, right after the last real event
    ASSERT_FALSE(qroReplayState()->fRecording);
  }

  // Replays `rec` judged by a colour Screen Comparison with `ref`; the
  // verdict as the results log has it ("SUCCEEDED     ", ...).
  std::string replay(const std::string& rec, const std::string& ref, ULONG timeout_ms) {
    remove(qroApp()->szLogFile);
    PREPLAYSTATE rs = qroReplayState();
    rs->usBitmapStyle = BITMAP_COLOR;
    rs->ulSettleMs = QRO_SETTLE_DEFAULT;
    rs->ulTimeoutMs = timeout_ms;
    WinSetFocus(HWND_DESKTOP, app->hwnd);
    JHKDLL_BEGINPLAY(path(rec).c_str(), path(ref).c_str());
    play_out();
    std::istringstream in(slurp(qroApp()->szLogFile));
    std::string line, verdict;
    while (std::getline(in, line))
      if (line.size() > 16 && line.rfind("  ", 0) == 0 && line[2] != ' ') verdict = line.substr(2, 14);
    return verdict;
  }

  std::unique_ptr<App> app;
};

struct SettleCase {
  const char* what;
  std::vector<Step> script;
  LONG reference;
  ULONG timeout_ms;
  const char* verdict;
};

TEST_F(SettleTest, TheScreenIsJudgedOnceTheApplicationHasCaughtUp) {
  const SettleCase kCases[] = {
      {"repaints 300 ms after the last event",
       {{300, CLR_BLUE}},
       CLR_BLUE,
       QRO_TIMEOUT_DEFAULT,
       "SUCCEEDED     "},
      {"the same, compared once at once (time-out 0)", {{300, CLR_BLUE}}, CLR_BLUE, 0, "SCREEN FAILURE"},
      {"shows the reference for 50 ms, then changes",
       {{0, CLR_RED}, {50, CLR_GREEN}},
       CLR_RED,
       QRO_TIMEOUT_DEFAULT,
       "SCREEN FAILURE"},
      {"passes through the reference and settles on it",
       {{100, CLR_RED}, {150, CLR_GREEN}, {400, CLR_RED}},
       CLR_RED,
       QRO_TIMEOUT_DEFAULT,
       "SUCCEEDED     "},
  };
  for (const SettleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    start_app(c.script);
    ASSERT_NO_FATAL_FAILURE(record_x("late.CSE"));
    app->show(c.reference);
    ASSERT_NO_FATAL_FAILURE(save_screen("ref.BMP"));
    int as_expected = 0;
    for (int run = 0; run < 20; ++run) {
      app->show(kStart);
      as_expected += replay("late.CSE", "ref.BMP", c.timeout_ms) == c.verdict;
    }
    EXPECT_EQ(as_expected, 20);
    EXPECT_EQ(files_with(".BMP"), std::vector<std::string>{"ref.BMP"});  // no capture is left behind
    app.reset();
  }
  // Each screen failure left its picture.
  EXPECT_FALSE(std::filesystem::is_empty(path("DIFF")));
}

TEST_F(SettleTest, TheDebugTraceSaysHowManyCapturesAVerdictTook) {
  PAPPSTATE a = qroApp();
  a->fDebugTrace = 1;
  snprintf(a->szTraceFile, sizeof a->szTraceFile, "%s", path("QUINTARO.DAT").c_str());
  // A repaint 250 ms after the last event: captures at 0, 100 and 200 ms
  // differ, the one at the repaint matches and so does the one a settle
  // interval later.
  start_app({{250, CLR_BLUE}});
  ASSERT_NO_FATAL_FAILURE(record_x("late.CSE"));
  app->show(CLR_BLUE);
  ASSERT_NO_FATAL_FAILURE(save_screen("ref.BMP"));
  app->show(kStart);
  EXPECT_EQ(replay("late.CSE", "ref.BMP", QRO_TIMEOUT_DEFAULT), "SUCCEEDED     ");
  app->show(kStart);
  EXPECT_EQ(replay("late.CSE", "ref.BMP", 0), "SCREEN FAILURE");
  const std::string trace = slurp(path("QUINTARO.DAT"));
  EXPECT_NE(trace.find("Screen comparison matched, captures: 5\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Screen comparison differed, captures: 1\r\n"), std::string::npos) << trace;
}

// A confirmation routine looks at what the application did with the last
// event: a file it writes at the end of its repaints is there when a File
// Compare runs, unless the time-out of 0 asks for the verdict at once.
TEST_F(SettleTest, AConfirmationRoutineRunsOnceTheApplicationHasCaughtUp) {
  std::ofstream(path("EXPECTED.TXT")) << "done";
  struct {
    ULONG timeout_ms;
    const char* verdict;
  } const kCases[] = {{QRO_TIMEOUT_DEFAULT, "SUCCEEDED     "}, {0, "FAILED        "}};
  start_app({{50, CLR_RED}, {100, CLR_GREEN}, {150, CLR_BLUE, path("OUT.TXT")}});
  ASSERT_NO_FATAL_FAILURE(record_x("late.CSE"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.timeout_ms);
    for (int run = 0; run < 5; ++run) {
      remove(path("OUT.TXT").c_str());
      remove(qroApp()->szLogFile);
      app->show(kStart);
      PREPLAYSTATE rs = qroReplayState();
      rs->usConfirmStyle = CONFIRM_FILES;
      snprintf(rs->szFile1, sizeof rs->szFile1, "%s", path("OUT.TXT").c_str());
      snprintf(rs->szFile2, sizeof rs->szFile2, "%s", path("EXPECTED.TXT").c_str());
      rs->ulSettleMs = QRO_SETTLE_DEFAULT;
      rs->ulTimeoutMs = c.timeout_ms;
      WinSetFocus(HWND_DESKTOP, app->hwnd);
      JHKDLL_BEGINPLAY(path("late.CSE").c_str(), nullptr);
      play_out();
      EXPECT_NE(slurp(qroApp()->szLogFile).find(std::string("  ") + c.verdict), std::string::npos) << run;
    }
  }
}

struct ReferenceCase {
  const char* what;
  std::vector<Step> script;
  ULONG settle_ms;
  LONG shown;  // what the reference shows
};

TEST_F(SettleTest, TheReferenceIsTakenOnceTheScreenHasComeToRestAfterTheStopKey) {
  const ReferenceCase kCases[] = {
      {"repaints step by step for 300 ms after the stop key",
       {{50, CLR_RED}, {100, CLR_GREEN}, {150, CLR_RED}, {200, CLR_GREEN}, {250, CLR_RED}, {300, CLR_BLUE}},
       QRO_SETTLE_DEFAULT,
       CLR_BLUE},
      {"repaints once 300 ms after the stop key, a settle interval of 400 ms",
       {{300, CLR_BLUE}},
       400,
       CLR_BLUE},
      {"repaints once 300 ms after the stop key: the screen rested before",
       {{300, CLR_BLUE}},
       QRO_SETTLE_DEFAULT,
       kStart},
  };
  for (const ReferenceCase& c : kCases) {
    SCOPED_TRACE(c.what);
    start_app(c.script);
    PREPLAYSTATE rs = qroReplayState();
    rs->usBitmapStyle = BITMAP_COLOR;
    rs->ulSettleMs = c.settle_ms;
    rs->ulTimeoutMs = QRO_TIMEOUT_DEFAULT;
    ASSERT_NO_FATAL_FAILURE(record_x("rec.CSE", "ref.BMP"));
    app->show(c.shown);
    ASSERT_NO_FATAL_FAILURE(save_screen("want.BMP"));
    EXPECT_TRUE(same_files("ref.BMP", "want.BMP"));
    app.reset();
  }
  // A screen that never rests is taken at the time-out.
  start_app({{50, CLR_RED}, {100, CLR_GREEN}, {150, CLR_RED}, {200, CLR_GREEN}});
  PREPLAYSTATE rs = qroReplayState();
  rs->usBitmapStyle = BITMAP_COLOR;
  rs->ulSettleMs = 200;
  rs->ulTimeoutMs = 120;
  ASSERT_NO_FATAL_FAILURE(record_x("rec.CSE", "ref.BMP"));
  app->show(CLR_GREEN);
  ASSERT_NO_FATAL_FAILURE(save_screen("want.BMP"));
  EXPECT_TRUE(same_files("ref.BMP", "want.BMP"));
}

}  // namespace
