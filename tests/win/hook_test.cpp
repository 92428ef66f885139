// Journal hooks: the record hook sees input before delivery, with screen
// positions and times; a playback hook's script is delivered in order with
// its waits kept exactly on the virtual clock, and ends when it releases
// itself.
#include "fixture.h"

using namespace wintest;

namespace {

struct Recorded {
  QMSG q;
  bool queued_already;  // was anything in the queue when the hook saw it
};
std::vector<Recorded> g_recorded;
HAB g_hab;

void RecordHook(HAB, PQMSG q) {
  QMSG m;
  g_recorded.push_back({*q, WinPeekMsg(g_hab, &m, 0, 0, 0, PM_NOREMOVE) != FALSE});
}

void OtherRecordHook(HAB, PQMSG q) { g_recorded.push_back({*q, false}); }

void drain(HAB hab) {
  QMSG q;
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
}

QMSG ev(USHORT msg, MPARAM mp1, MPARAM mp2, LONG x = 0, LONG y = 0) {
  return QMSG{0, msg, mp1, mp2, 0, POINTL{x, y}};
}

MPARAM key_mp1(UCHAR scan, bool up) {
  USHORT fl = KC_SCANCODE | (up ? KC_KEYUP | KC_PREVDOWN : 0);
  return MPARAM(ULONG(fl) | (1u << 16) | (ULONG(scan) << 24));
}

// A playback hook in the manner of a journal: each event waits its gap
// from the moment the one before it was left; the current-event call says
// how much of that is still to go, and stamps the event with the time now.
struct Script {
  std::vector<std::pair<QMSG, ULONG>> steps;  // event, gap in ms
  size_t i = 0;
  ULONG fetch = 0;
  int current_calls = 0;
  bool released = false;
  PFN then = nullptr;  // a hook to set in place of this one at the end
};
Script* g_script;

ULONG PlayHook(HAB hab, BOOL skip, PQMSG q) {
  Script& s = *g_script;
  if (skip) {
    ++s.i;
    s.fetch = WinGetCurrentTime(hab);
    if (s.i >= s.steps.size()) {
      EXPECT_TRUE(WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
      s.released = true;
      if (s.then) {
        EXPECT_TRUE(WinSetHook(hab, 0, HK_JOURNALPLAYBACK, s.then, 0));
      }
    }
    return 0;
  }
  ++s.current_calls;
  EXPECT_LT(s.i, s.steps.size());
  LONG w = LONG(s.fetch + s.steps[s.i].second - WinGetCurrentTime(hab));
  *q = s.steps[s.i].first;
  q->time = WinGetCurrentTime(hab);
  return w < 0 ? 0 : ULONG(w);
}

int g_second_calls;
ULONG SecondHook(HAB hab, BOOL skip, PQMSG q) {
  if (skip) {
    WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(SecondHook), 0);
    return 0;
  }
  ++g_second_calls;
  *q = ev(WM_MOUSEMOVE, 0, 0, 7, 8);
  q->time = WinGetCurrentTime(hab);
  return 0;
}

struct Arrival {
  USHORT msg;
  ULONG at;     // ms after the start, when the loop got it
  ULONG stamp;  // its time field, ms after the start
  MPARAM mp1;
  bool operator==(const Arrival& o) const {
    return msg == o.msg && at == o.at && stamp == o.stamp && mp1 == o.mp1;
  }
};
std::ostream& operator<<(std::ostream& os, const Arrival& a) {
  return os << "{0x" << std::hex << a.msg << std::dec << " at " << a.at << " stamp " << a.stamp << " mp1 0x"
            << std::hex << a.mp1 << std::dec << "}";
}

}  // namespace

TEST_F(WinTest, RecordHookSeesInputBeforeDeliveryInOrder) {
  HeadlessSetVirtualClock(TRUE);
  g_recorded.clear();
  g_hab = hab;
  HWND w = make(HWND_DESKTOP, 100, 100, 200, 200);
  WinSetFocus(HWND_DESKTOP, w);
  ULONG t0 = WinGetCurrentTime(hab);
  ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  HeadlessInjectPointer(150, 160);
  drain(hab);
  HeadlessAdvanceClock(7);
  HeadlessInjectKey(0x30, TRUE);
  drain(hab);
  HeadlessAdvanceClock(3);
  HeadlessInjectButton(2, TRUE);
  drain(hab);
  HeadlessInjectButton(2, FALSE);
  drain(hab);
  ASSERT_TRUE(WinReleaseHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  HeadlessInjectKey(0x30, FALSE);  // after the release: not seen
  drain(hab);
  ASSERT_EQ(g_recorded.size(), 4u);
  struct Want {
    USHORT msg;
    ULONG at;
  } want[] = {{WM_MOUSEMOVE, 0}, {WM_CHAR, 7}, {WM_BUTTON2DOWN, 10}, {WM_BUTTON2UP, 10}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QMSG& q = g_recorded[i].q;
    EXPECT_EQ(q.msg, want[i].msg);
    EXPECT_EQ(q.time - t0, want[i].at);
    EXPECT_EQ(q.hwnd, w);
    EXPECT_EQ(q.ptl.x, 150);  // screen coordinates
    EXPECT_EQ(q.ptl.y, 160);
    EXPECT_FALSE(g_recorded[i].queued_already);
  }
  EXPECT_EQ(g_recorded[0].q.mp1, MPFROM2SHORT(50, 60));  // window coordinates
  EXPECT_EQ(CHAR4FROMMP(g_recorded[1].q.mp1), 0x30);
  EXPECT_EQ(SHORT1FROMMP(g_recorded[1].q.mp2), 'b');
  // The windows got the same events.
  EXPECT_EQ(only({WM_MOUSEMOVE, WM_CHAR, WM_BUTTON2DOWN, WM_BUTTON2UP}).size(), 5u);
}

TEST_F(WinTest, RecordHookOfAQueueSeesOnlyItsInput) {
  g_recorded.clear();
  g_hab = hab;
  ASSERT_TRUE(WinSetHook(hab, hmq, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  ASSERT_TRUE(WinSetHook(hab, hmq, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  HeadlessInjectKey(0x1E, TRUE);  // no focus: no queue
  EXPECT_TRUE(g_recorded.empty());
  HWND w = make(HWND_DESKTOP);
  WinSetFocus(HWND_DESKTOP, w);
  HeadlessInjectKey(0x1E, FALSE);
  EXPECT_EQ(g_recorded.size(), 1u);  // set twice, called once
  EXPECT_TRUE(WinReleaseHook(hab, hmq, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  EXPECT_FALSE(WinReleaseHook(hab, hmq, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  // Bad requests.
  EXPECT_FALSE(WinSetHook(hab, 0, 5, reinterpret_cast<PFN>(OtherRecordHook), 0));
  EXPECT_FALSE(WinSetHook(hab, 0, HK_JOURNALRECORD, nullptr, 0));
  EXPECT_FALSE(WinSetHook(hab + 50, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  EXPECT_FALSE(WinSetHook(hab, 0x999, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
}

TEST_F(WinTest, PlaybackDeliversTheScriptWithExactWaitsAndEndsCleanly) {
  HeadlessSetVirtualClock(TRUE);
  HWND w = make(HWND_DESKTOP, 0, 0, 300, 300);
  WinSetFocus(HWND_DESKTOP, w);
  Script s;
  s.steps = {
      {ev(WM_MOUSEMOVE, MPFROM2SHORT(20, 30), 0, 20, 30), 0},
      {ev(WM_CHAR, key_mp1(0x1E, false), 'a'), 100},
      {ev(WM_CHAR, key_mp1(0x1E, true), 'a'), 0},
      {ev(WM_BUTTON1DOWN, 0, 0, 40, 50), 250},
      {ev(WM_BUTTON1UP, 0, 0, 40, 50), 10},
      {ev(WM_JOURNALNOTIFY, 1, 2), 0},                 // passed over
      {ev(WM_CHAR, key_mp1(SC_LSHIFT, false), 0), 5},  // never released by the script
      {ev(WM_BUTTON1DBLCLK, 0, 0, 40, 50), 20000},     // a long wait is kept too
  };
  g_script = &s;
  ULONG t0 = WinGetCurrentTime(hab);
  s.fetch = t0;
  ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
  // Device input while it plays is held back; its key state shows at once.
  HeadlessInjectKey(0x2C, TRUE);
  EXPECT_NE(WinGetPhysKeyState(HWND_DESKTOP, 0x2C) & 0x8000, 0);
  HeadlessInjectKey(0x2C, FALSE);
  std::vector<Arrival> got;
  QMSG q;
  for (int guard = 0; guard < 1000 && !s.released; ++guard) {
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    got.push_back({q.msg, WinGetCurrentTime(hab) - t0, q.time - t0, q.mp1});
    WinDispatchMsg(hab, &q);
  }
  ASSERT_TRUE(s.released);
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
    got.push_back({q.msg, WinGetCurrentTime(hab) - t0, q.time - t0, q.mp1});
  auto key = [](UCHAR scan, USHORT flags) { return MPARAM(ULONG(flags) | (1u << 16) | (ULONG(scan) << 24)); };
  std::vector<Arrival> want = {
      {WM_MOUSEMOVE, 0, 0, MPFROM2SHORT(20, 30)},
      {WM_CHAR, 100, 100, key(0x1E, KC_CHAR | KC_SCANCODE)},
      {WM_CHAR, 100, 100, key(0x1E, KC_CHAR | KC_SCANCODE | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY)},
      {WM_MOUSEMOVE, 350, 350, MPFROM2SHORT(40, 50)},
      {WM_BUTTON1DOWN, 350, 350, MPFROM2SHORT(40, 50)},
      {WM_BUTTON1UP, 360, 360, MPFROM2SHORT(40, 50)},
      {WM_CHAR, 365, 365, key(SC_LSHIFT, KC_SCANCODE | KC_VIRTUALKEY | KC_SHIFT)},
      // The recorded double click is a press; the pipeline makes its own.
      {WM_BUTTON1DOWN, 20365, 20365, MPFROM2SHORT(40, 50)},
      // At the end: what playback left pressed is let go, then the held
      // device input follows.
      {WM_CHAR, 20365, 20365,
       key(SC_LSHIFT, KC_SCANCODE | KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY)},
      {WM_BUTTON1UP, 20365, 20365, MPFROM2SHORT(40, 50)},
      {WM_CHAR, 20365, 20365, key(0x2C, KC_CHAR | KC_SCANCODE)},
      {WM_CHAR, 20365, 20365, key(0x2C, KC_CHAR | KC_SCANCODE | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY)},
  };
  EXPECT_EQ(got, want);
  // One current-event call per event, and one more after each wait.
  EXPECT_EQ(s.current_calls, 8 + 5);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, SC_LSHIFT), 0);
  // Device input goes straight through again.
  HeadlessInjectKey(0x2C, TRUE);
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_CHAR);
}

TEST_F(WinTest, APlaybackHookMayHandOverToAnotherInsideTheAdvance) {
  HeadlessSetVirtualClock(TRUE);
  make(HWND_DESKTOP, 0, 0, 300, 300);
  Script s;
  s.steps = {{ev(WM_MOUSEMOVE, 0, 0, 3, 4), 0}};
  s.then = reinterpret_cast<PFN>(SecondHook);
  g_script = &s;
  g_second_calls = 0;
  ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
  QMSG q;
  std::vector<POINTL> moves;
  for (int guard = 0; guard < 10 && moves.size() < 2; ++guard) {
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    if (q.msg == WM_MOUSEMOVE) moves.push_back(q.ptl);
  }
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].x, 3);
  EXPECT_EQ(moves[1].x, 7);
  EXPECT_EQ(g_second_calls, 1);
  EXPECT_FALSE(WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(SecondHook), 0));
}

// The hook counts each wait from its fetch of the event, which comes after
// the delivery of the one before. A loop kept busy past an event's time (a
// slow handler; on a real machine, a late wake-up) delivers that event late;
// the pump takes that lateness off the next wait, so the next gap is shorter
// and the rest of the replay keeps its times, instead of carrying the
// lateness into every later event. A gap shorter than the lateness cannot
// be shortened below nothing: the event after goes at once, and what is
// left comes off the gap after that.
TEST_F(WinTest, PlaybackLatenessShortensTheNextGapInsteadOfShiftingTheRest) {
  struct Stall {
    ULONG at, ms;  // a WM_TIMER at `at` ms whose handler keeps the loop `ms` busy
  };
  struct Case {
    const char* name;
    std::vector<Stall> stalls;
    std::vector<ULONG> want;  // when the seven moves, 20 ms apart, arrive
  } cases[] = {
      {"no stall", {}, {0, 20, 40, 60, 80, 100, 120}},
      {"one stall", {{35, 7}}, {0, 20, 42, 60, 80, 100, 120}},
      {"two stalls", {{35, 7}, {75, 12}}, {0, 20, 42, 60, 87, 100, 120}},
      {"a stall longer than the next gap", {{75, 30}}, {0, 20, 40, 60, 105, 105, 120}},
  };
  HeadlessSetVirtualClock(TRUE);
  HWND w = make(HWND_DESKTOP, 0, 0, 300, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    for (int i = 0; i < 7; ++i) {
      LONG x = 10 + i;
      s.steps.push_back({ev(WM_MOUSEMOVE, MPFROM2SHORT(x, 30), 0, x, 30), i == 0 ? 0 : 20});
    }
    g_script = &s;
    const ULONG t0 = WinGetCurrentTime(hab);
    s.fetch = t0;
    handlers()[w] = [&](HWND hwnd, USHORT msg, MPARAM mp1, MPARAM) -> MRESULT {
      if (msg != WM_TIMER) return 0;
      WinStopTimer(hab, hwnd, USHORT(ULONG(mp1)));
      HeadlessAdvanceClock(c.stalls[ULONG(mp1) - 1].ms);
      return 0;
    };
    for (size_t i = 0; i < c.stalls.size(); ++i)
      ASSERT_NE(WinStartTimer(hab, w, USHORT(i + 1), c.stalls[i].at), 0);
    ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
    std::vector<ULONG> got;
    QMSG q;
    for (int guard = 0; guard < 1000 && !s.released; ++guard) {
      ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
      if (q.msg == WM_MOUSEMOVE) {
        EXPECT_EQ(q.time, WinGetCurrentTime(hab));
        got.push_back(q.time - t0);
      }
      WinDispatchMsg(hab, &q);
    }
    ASSERT_TRUE(s.released);
    EXPECT_EQ(got, c.want);
    handlers()[w] = nullptr;
  }
}

namespace {

// A playback hook whose events carry time stamps of their own, far from the
// clock's (as a recording's are), with no waits between them.
std::vector<QMSG> g_stamped;
size_t g_stamped_at;
bool g_stamped_released;
ULONG StampHook(HAB hab, BOOL skip, PQMSG q) {
  if (skip) {
    if (++g_stamped_at == g_stamped.size()) {
      EXPECT_TRUE(WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(StampHook), 0));
      g_stamped_released = true;
    }
    return 0;
  }
  *q = g_stamped[g_stamped_at];
  return 0;
}

}  // namespace

// What playback delivers carries the time stamp its hook gave the event, in
// the messages, in what the record hooks see and in the double-click test;
// what playback left pressed is let go, and device input comes, at the time
// of the clock.
TEST_F(WinTest, PlayedBackEventsCarryTheTimeStampsTheirHookGives) {
  HeadlessSetVirtualClock(TRUE);
  g_recorded.clear();
  HWND w = make(HWND_DESKTOP, 0, 0, 300, 300);
  WinSetFocus(HWND_DESKTOP, w);
  const ULONG t0 = WinGetCurrentTime(hab);
  const ULONG s0 = t0 + 100000;  // the recording's clock
  auto at = [&](QMSG m, ULONG ms) {
    m.time = s0 + ms;
    return m;
  };
  g_stamped = {
      at(ev(WM_CHAR, key_mp1(0x1E, false), 'a'), 0),
      at(ev(WM_BUTTON1DOWN, 0, 0, 40, 50), 1000),  // the move there goes with it
      at(ev(WM_BUTTON1UP, 0, 0, 40, 50), 1010),
      at(ev(WM_BUTTON1DOWN, 0, 0, 40, 50), 1990),  // 990 ms on: a press of its own
      at(ev(WM_BUTTON1UP, 0, 0, 40, 50), 2000),
      at(ev(WM_BUTTON1DOWN, 0, 0, 40, 50), 2100),  // 110 ms on: a double click
  };
  g_stamped_at = 0;
  g_stamped_released = false;
  ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
  ASSERT_TRUE(WinSetHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(StampHook), 0));
  using Stamped = std::pair<USHORT, ULONG>;  // message, time after t0
  auto input = [](USHORT msg) { return msg == WM_CHAR || (msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK); };
  std::vector<Stamped> got;
  QMSG q;
  for (int guard = 0; guard < 1000 && !g_stamped_released; ++guard) {
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    if (input(q.msg)) got.push_back({q.msg, q.time - t0});
    WinDispatchMsg(hab, &q);
  }
  ASSERT_TRUE(g_stamped_released);
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
    if (input(q.msg)) got.push_back({q.msg, q.time - t0});
  const ULONG s = s0 - t0;
  const std::vector<Stamped> want = {
      {WM_CHAR, s},
      {WM_MOUSEMOVE, s + 1000},
      {WM_BUTTON1DOWN, s + 1000},
      {WM_BUTTON1UP, s + 1010},
      {WM_BUTTON1DOWN, s + 1990},
      {WM_BUTTON1UP, s + 2000},
      {WM_BUTTON1DBLCLK, s + 2100},
      {WM_CHAR, 0},       // the key let go
      {WM_BUTTON1UP, 0},  // the button let go
  };
  EXPECT_EQ(got, want);
  std::vector<Stamped> recorded;
  for (const Recorded& r : g_recorded) recorded.push_back({r.q.msg, r.q.time - t0});
  EXPECT_EQ(recorded, want);
  HeadlessAdvanceClock(7);
  HeadlessInjectKey(0x2C, TRUE);
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_CHAR);
  EXPECT_EQ(q.time, t0 + 7);
  EXPECT_TRUE(WinReleaseHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(OtherRecordHook), 0));
}
