// The journal hook procedures and control exports, called as the window
// system and the main program call them, against a test window standing in
// for the main window, on the virtual clock.
#include <climits>

#include "hooks_fixture.h"

using namespace hooktest;

namespace {

bool same_event(const QMSG& a, const QMSG& b) {
  return a.hwnd == b.hwnd && a.msg == b.msg && a.mp1 == b.mp1 && a.mp2 == b.mp2 && a.time == b.time &&
         a.ptl.x == b.ptl.x && a.ptl.y == b.ptl.y;
}

QMSG notify_ev(ULONG n) { return ev(WM_JOURNALNOTIFY, n, 0, 5000 + n); }

}  // namespace

// ---- record hook --------------------------------------------------------------

TEST_F(HooksTest, RecordHookPassesEachEventAndHoldsNotifyEventsUntilTheNextOne) {
  QMSG move = ev(WM_MOUSEMOVE, MPFROM2SHORT(5, 6), 0x10000, 100, 0, -3, 700);
  QMSG key = ev(WM_CHAR, key_mp1(0x1E, KC_CHAR), 'a', 140, 0x01000005);
  QMSG up = ev(WM_BUTTON3UP, 0, 0, 0xFFFFFFF0u, 0, 1023, 0);
  record(notify_ev(1));
  record(notify_ev(2));
  EXPECT_TRUE(notices.empty()) << "held until the next other event";
  record(move);
  record(notify_ev(3));
  record(key);
  record(up);
  std::vector<QMSG> want = {notify_ev(1), notify_ev(2), move, notify_ev(3), key, up};
  ASSERT_EQ(notices.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notices[i].msg, JHK_RECORDMSG);
    EXPECT_TRUE(same_event(notices[i].transfer, want[i]));
  }
  EXPECT_EQ(HeadlessQueryAlarmCount(), 0u);
}

TEST_F(HooksTest, AnyWmCharOfTheStopKeyEndsTheRecordingAfterTheHeldEvents) {
  struct Case {
    const char* what;
    USHORT flags;
  } cases[] = {{"down", 0}, {"up", KC_KEYUP | KC_PREVDOWN}, {"repeat", KC_PREVDOWN}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    notices.clear();
    ULONG alarms = HeadlessQueryAlarmCount();
    record(notify_ev(1));
    record(notify_ev(2));
    record(ev(WM_CHAR, key_mp1(SC_NUMLOCK, c.flags), 0, 300));
    ASSERT_EQ(msgs(), (std::vector<USHORT>{JHK_RECORDMSG, JHK_RECORDMSG, JHK_EXITRECORD}));
    EXPECT_TRUE(same_event(notices[0].transfer, notify_ev(1)));
    EXPECT_TRUE(same_event(notices[1].transfer, notify_ev(2)));
    EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
    EXPECT_EQ(HeadlessQueryLastAlarm(), WA_WARNING);
    // The buffer is empty: the next event comes alone.
    notices.clear();
    record(ev(WM_MOUSEMOVE));
    EXPECT_EQ(msgs(), std::vector<USHORT>{JHK_RECORDMSG});
  }
}

TEST_F(HooksTest, OnlyWmCharOfTheStopScanCodeStops) {
  JHKDLL_SETSTOPRECORDKEY(0x3B);
  QMSG vio = ev(WM_VIOCHAR, key_mp1(0x3B, 0), 0, 10);
  QMSG numlock = ev(WM_CHAR, key_mp1(SC_NUMLOCK, 0), 0, 20);
  QMSG scan_in_other_byte = ev(WM_CHAR, 0x3B3B00u | KC_SCANCODE, 0x3B, 30);  // repeat and char 0x3B
  record(vio);
  record(numlock);
  record(scan_in_other_byte);
  ASSERT_EQ(msgs(), (std::vector<USHORT>{JHK_RECORDMSG, JHK_RECORDMSG, JHK_RECORDMSG}));
  EXPECT_TRUE(same_event(notices[0].transfer, vio)) << "WM_VIOCHAR is recorded like any event";
  EXPECT_TRUE(same_event(notices[1].transfer, numlock));
  record(ev(WM_CHAR, key_mp1(0x3B, 0)));
  EXPECT_EQ(notices.back().msg, JHK_EXITRECORD);
}

TEST_F(HooksTest, The101stNotifyEventDeliversTheHeldOnesFirst) {
  for (ULONG i = 0; i < 250; ++i) {
    record(notify_ev(i));
    // Held while there is room; a full buffer is handed on whole.
    size_t want = i < JHK_NOTIFY_MAX ? 0 : ((i) / JHK_NOTIFY_MAX) * JHK_NOTIFY_MAX;
    ASSERT_EQ(notices.size(), want) << "after notify event " << i;
  }
  record(ev(WM_BUTTON1DOWN, 0, 0, 9999));
  ASSERT_EQ(notices.size(), 251u);
  for (ULONG i = 0; i < 250; ++i) ASSERT_TRUE(same_event(notices[i].transfer, notify_ev(i))) << i;
  EXPECT_EQ(notices[250].transfer.msg, WM_BUTTON1DOWN);
}

TEST_F(HooksTest, ParametersTravelAsTheir32Bits) {
  QMSG wide = ev(WM_MOUSEMOVE, 0, 0, 1);
  wide.mp1 = MPARAM(0x12345678u);
  wide.mp2 = MPARAM(0xFEDCBA98u);
  record(wide);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].transfer.mp1, MPARAM(0x12345678u));
  EXPECT_EQ(notices[0].transfer.mp2, MPARAM(0xFEDCBA98u));
  JHKDLL_RECORDHOOK(hab, nullptr);  // nothing to record: nothing happens
  EXPECT_EQ(notices.size(), 1u);
}

// ---- control exports ----------------------------------------------------------------

TEST_F(HooksTest, BeginRecordNamesTheFilesByAtomsAndSetsTheStopKey) {
  struct Case {
    const char* file;
    const char* bitmap;
    UCHAR scan;
    bool sent;
  } cases[] = {
      {"/data/1.CSE", "/data/1.BMP", 0x3B, true},
      {"/data/2.CSE", nullptr, 0x1C, true},
      {"/data/3.CSE", "", 0x45, true},
      {"", "/data/4.BMP", 0x10, false},  // nothing, and the stop key stays
      {nullptr, "/data/5.BMP", 0x11, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    notices.clear();
    UCHAR before = JHKDLL_GETSTOPRECORDKEY();
    JHKDLL_BEGINRECORD(c.file, c.bitmap, c.scan);
    if (!c.sent) {
      EXPECT_TRUE(notices.empty());
      EXPECT_EQ(JHKDLL_GETSTOPRECORDKEY(), before);
      continue;
    }
    ASSERT_EQ(msgs(), std::vector<USHORT>{JHK_BEGINRECORD});
    EXPECT_EQ(notices[0].file, c.file);
    EXPECT_EQ(notices[0].bitmap, c.bitmap ? c.bitmap : "");
    EXPECT_EQ(notices[0].mp1 == 0, !c.bitmap || !*c.bitmap);
    EXPECT_EQ(JHKDLL_GETSTOPRECORDKEY(), c.scan);
    // Deleted once the send has returned.
    EXPECT_EQ(WinFindAtom(WinQuerySystemAtomTable(), c.file), 0);
    if (c.bitmap && *c.bitmap) {
      EXPECT_EQ(WinFindAtom(WinQuerySystemAtomTable(), c.bitmap), 0);
    }
  }
}

TEST_F(HooksTest, BeginPlayPassesAnEmptyNameButNotANullOne) {
  // A name that is an atom already keeps its other use.
  HATOMTBL t = WinQuerySystemAtomTable();
  ATOM held = WinAddAtom(t, "/data/7.CSE");
  JHKDLL_BEGINPLAY("/data/7.CSE", "/data/7.BMP");
  JHKDLL_BEGINPLAY(nullptr, "/data/8.BMP");
  JHKDLL_BEGINPLAY("", nullptr);
  ASSERT_EQ(msgs(), (std::vector<USHORT>{JHK_BEGINPLAY, JHK_BEGINPLAY}));
  EXPECT_EQ(notices[0].file, "/data/7.CSE");
  EXPECT_EQ(notices[0].bitmap, "/data/7.BMP");
  EXPECT_EQ(notices[0].mp2, MPARAM(held));
  EXPECT_EQ(WinQueryAtomUsage(t, held), 1);
  EXPECT_EQ(notices[1].file, "");
  EXPECT_EQ(notices[1].mp1, 0u);
  EXPECT_EQ(WinFindAtom(t, "/data/7.BMP"), 0);
  WinDeleteAtom(t, held);
  JHKDLL_EXITRECORD();
  JHKDLL_EXITPLAY();
  EXPECT_EQ(notices[2].msg, JHK_EXITRECORD);
  EXPECT_EQ(notices[3].msg, JHK_EXITPLAY);
}

TEST_F(HooksTest, StopKeysAreKeptApart) {
  JHKDLL_SETSTOPRECORDKEY(0x3B);
  JHKDLL_SETSTOPPLAYKEY(0x01);
  EXPECT_EQ(JHKDLL_GETSTOPRECORDKEY(), 0x3B);
  EXPECT_EQ(JHKDLL_GETSTOPPLAYKEY(), 0x01);
  // The stop-run key never stops a recording.
  record(ev(WM_CHAR, key_mp1(0x01, 0)));
  EXPECT_EQ(msgs(), std::vector<USHORT>{JHK_RECORDMSG});
}

TEST_F(HooksTest, InitHandsOutTheTransferRecordAndKeepsTheNotifyWindow) {
  QROREC* again = nullptr;
  JHKDLL_INITJHKDLL(app, &again, 7);
  EXPECT_EQ(again, transfer);
  JHKDLL_INITJHKDLL(app, nullptr, 7);  // nothing to fill
  EXPECT_EQ(RMT_QUERYNOTIFYWINDOW(), app) << "remote clients read the main window";
  // What the hook puts there is what the main window reads there.
  record(ev(WM_BUTTON2DOWN, 0, 0, 77, 0, 12, 34));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].transfer.time, 77u);
  // The hook semaphore works after a second init (requested by every call).
  QMSG q;
  JHKDLL_PLAYHOOK(hab, FALSE, &q);
  EXPECT_EQ(q.msg, WM_MOUSEMOVE);
  // With no notify window the hooks send nothing and still answer.
  JHKDLL_INITJHKDLL(0, nullptr, 0);
  EXPECT_EQ(RMT_QUERYNOTIFYWINDOW(), 0u);
  notices.clear();
  record(ev(WM_MOUSEMOVE));
  JHKDLL_BEGINRECORD("/data/x.CSE", nullptr, 0x45);
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, TRUE, &q), 0u);
  EXPECT_TRUE(notices.empty());
}

// ---- playback hook ---------------------------------------------------------------

TEST_F(HooksTest, AReplayStartsWithAPointerMoveTo200x200AndTheCounterAt0) {
  JHKDLL_SETPLAYSPEED(100);  // adjustment +75: the first record waits that alone
  ULONG now = WinGetCurrentTime(hab);
  script.recs = {ev(WM_CHAR, key_mp1(0x10, 0), 'q', now - 9000),
                 ev(WM_BUTTON1DOWN, 0, 0, now + 5000, 0x99, 40, 50)};
  JHKDLL_BEGINPLAY("/data/9.CSE", nullptr);
  for (int i = 0; i < 2; ++i) {  // asked twice while waiting: the same answer
    SCOPED_TRACE(i);
    QMSG q{};
    EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 0u);
    EXPECT_TRUE(same_event(q, ev(WM_MOUSEMOVE, 0x00C800C8, 0, now, 0, 200, 200)));
    EXPECT_TRUE(same_event(decoded(*transfer), q)) << "the transfer record holds it too";
    HeadlessAdvanceClock(3);
    now += 3;
  }
  EXPECT_EQ(script.playnext_calls, 0);
  QMSG q{};
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, TRUE, &q), 0u);
  EXPECT_EQ(script.playnext_calls, 1);
  // Record 1, fetched first: no recorded gap, however far its stamp lies
  // from the made-up move's.
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 75u);
  EXPECT_EQ(q.msg, WM_BUTTON1DOWN);
  EXPECT_EQ(q.hwnd, 0x99u);
  EXPECT_EQ(q.ptl.x, 40);
  EXPECT_EQ(q.time, now) << "the replayed event is stamped with the time now";
}

// Record 0 decides where a replay's first move goes: to a begin record's
// position, as a recorded move (window field 0), or, for any other record
// (every recording made before begin records), to (200, 200).
TEST_F(HooksTest, AReplayStartsWhereItsBeginRecordSaysElseAt200x200) {
  struct Case {
    const char* what;
    QMSG rec0;
    LONG x, y;
    ULONG mp1;
  };
  const ULONG at = MAKEULONG(640, 300);
  const Case kCases[] = {
      {"begin record, hashed form", ev(WM_MOUSEMOVE, at, 0, 500, QRO_BEGIN_MARK(QRO_FOCUS_HASHED), 640, 300),
       640, 300, at},
      {"begin record, two-letter form",
       ev(WM_MOUSEMOVE, at, 0, 500, QRO_BEGIN_MARK(QRO_FOCUS_LETTERS), 640, 300), 640, 300, at},
      {"a recorded move", ev(WM_MOUSEMOVE, at, 0, 500, 0, 640, 300), 200, 200, 0x00C800C8},
      {"a move with another window field", ev(WM_MOUSEMOVE, at, 0, 500, 0x00024252, 640, 300), 200, 200,
       0x00C800C8},
      {"a key", ev(WM_CHAR, key_mp1(0x10, 0), 'q', 500, 0x1234, 640, 300), 200, 200, 0x00C800C8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ULONG now = WinGetCurrentTime(hab);
    script.recs = {c.rec0, ev(WM_BUTTON1DOWN, 0, 0, 900, 0, 40, 50)};
    JHKDLL_BEGINPLAY("/data/9.CSE", nullptr);
    QMSG q{};
    EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 0u);
    EXPECT_TRUE(same_event(q, ev(WM_MOUSEMOVE, c.mp1, 0, now, 0, c.x, c.y))) << q.ptl.x << "," << q.ptl.y;
    JHKDLL_PLAYHOOK(hab, TRUE, &q);  // record 1 follows
    EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 0u);
    EXPECT_EQ(q.msg, WM_BUTTON1DOWN);
    HeadlessAdvanceClock(10);
  }
}

TEST_F(HooksTest, TheWaitIsTheRecordedGapPlusTheAdjustmentWithin10Seconds) {
  struct Case {
    const char* what;
    std::function<void()> speed;
    ULONG gap;
    ULONG t1;
    ULONG want;
  };
  auto base = [] { JHKDLL_CHANGEPLAYSPEED(0); };
  auto minus500 = [] {
    JHKDLL_SETPLAYSPEED(0);
    JHKDLL_CHANGEPLAYSPEED(-475);
  };
  Case cases[] = {
      {"default", [] {}, 100, 1000, 75},
      {"gap of the adjustment", [] {}, 25, 1000, 0},
      {"gap below the adjustment", [] {}, 10, 1000, 0},
      {"12000 ms: no wait at all", [] {}, 12000, 1000, 0},
      {"10020 ms", [] {}, 10020, 1000, 9995},
      {"10025 ms: the longest wait", [] {}, 10025, 1000, 10000},
      {"10026 ms: dropped", [] {}, 10026, 1000, 0},
      {"time stamps wrap", [] {}, 356, 0xFFFFFF00u, 331},
      {"-500, 500 ms", minus500, 500, 1000, 0},
      {"-500, 400 ms", minus500, 400, 1000, 0},
      {"-500, 501 ms", minus500, 501, 1000, 1},
      {"-500, 10500 ms", minus500, 10500, 1000, 10000},
      {"set 0", [] { JHKDLL_SETPLAYSPEED(0); }, 100, 1000, 75},
      {"set 200", [] { JHKDLL_SETPLAYSPEED(200); }, 100, 1000, 275},
      {"changes then 0",
       [] {
         JHKDLL_CHANGEPLAYSPEED(-100);
         JHKDLL_CHANGEPLAYSPEED(-100);
         JHKDLL_CHANGEPLAYSPEED(+300);
         JHKDLL_CHANGEPLAYSPEED(0);
       },
       100, 1000, 75},
      {"changes add up",
       [] {
         JHKDLL_CHANGEPLAYSPEED(+100);
         JHKDLL_CHANGEPLAYSPEED(+100);
       },
       100, 1000, 275},
      // 32-bit wrapping: INT_MIN - 25 wraps to a large positive adjustment,
      // whose sum with the gap wraps to a negative wait: none.
      {"set wraps", [] { JHKDLL_SETPLAYSPEED(INT_MIN); }, 100, 1000, 0},
      {"set wraps to a small one",
       [] {
         JHKDLL_SETPLAYSPEED(INT_MIN);
         JHKDLL_CHANGEPLAYSPEED(INT_MIN);
       },
       100, 1000, 75},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    base();
    c.speed();
    EXPECT_EQ(probe_wait(hab, script, c.gap, c.t1), c.want);
  }
}

TEST_F(HooksTest, TheWaitCountsFromTheFetch) {
  script.recs = {ev(WM_MOUSEMOVE), ev(WM_MOUSEMOVE, 0, 0, 500), ev(WM_CHAR, key_mp1(0x20, 0), 'd', 1525)};
  JHKDLL_BEGINPLAY("/data/f.CSE", nullptr);
  QMSG q;
  JHKDLL_PLAYHOOK(hab, FALSE, &q);
  JHKDLL_PLAYHOOK(hab, TRUE, &q);
  JHKDLL_PLAYHOOK(hab, FALSE, &q);
  JHKDLL_PLAYHOOK(hab, TRUE, &q);  // record 2 fetched now: owes 1025 - 25
  ULONG want[] = {1000, 700, 1, 0, 0};
  ULONG step[] = {300, 699, 1, 5000};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), want[i]) << i;
    EXPECT_EQ(q.msg, WM_CHAR);
    EXPECT_EQ(q.time, WinGetCurrentTime(hab));
    if (i < 4) HeadlessAdvanceClock(step[i]);
  }
  EXPECT_NE(q.time, 1525u);
}

TEST_F(HooksTest, AFailedFocusCheckWaitsASecondMoreInFocusCheckMode) {
  struct Case {
    const char* what;
    HWND first_window;  // window field of record 1
    MRESULT focus;      // JHK_PLAYNEXT's answer for record 2
    ULONG want;
  } cases[] = {
      {"focus-check mode, check failed", 0, 0, 1075},
      {"focus-check mode, check passed", 0, 1, 75},
      {"no focus-check mode", 0x80000001u, 0, 75},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probe_wait(hab, script, 100, 1000, c.first_window, c.focus), c.want);
  }
  // The mode is the replay's: a new JHKDLL_BEGINPLAY forgets it.
  EXPECT_EQ(probe_wait(hab, script, 100, 1000, 0, 1), 75u);
  EXPECT_EQ(probe_wait(hab, script, 100, 1000, 0x80000001u, 0), 75u);
  // Record 1 itself: no gap, but the extra second when its check failed.
  script.recs = {ev(WM_MOUSEMOVE), ev(WM_CHAR, key_mp1(0x1E, 0), 'a', 1000, 0)};
  script.focus = {1, 0};
  JHKDLL_BEGINPLAY("/data/g.CSE", nullptr);
  QMSG q;
  JHKDLL_PLAYHOOK(hab, FALSE, &q);
  JHKDLL_PLAYHOOK(hab, TRUE, &q);
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 975u);
}

TEST_F(HooksTest, InitPlayResetsTheReplayButNotTheSpeed) {
  JHKDLL_SETPLAYSPEED(40);
  EXPECT_EQ(probe_wait(hab, script, 100, 1000, 0, 0), 1115u);
  // Without a new begin the replay goes on where it was: the next advance
  // measures from the last record, in focus-check mode still.
  script.recs.push_back(ev(WM_MOUSEMOVE, 0, 0, 1000 + 100 + 50));
  script.focus.push_back(0);
  QMSG q;
  JHKDLL_PLAYHOOK(hab, TRUE, &q);
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 50u + 15 + 1000);
  JHKDLL_INITPLAY();
  EXPECT_TRUE(same_event(decoded(*transfer), QMSG{}));
  EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), 0u);
  EXPECT_EQ(q.msg, WM_MOUSEMOVE);
  EXPECT_EQ(q.ptl.x, 200);
  EXPECT_EQ(probe_wait(hab, script, 100), 115u) << "the speed stays";
}
