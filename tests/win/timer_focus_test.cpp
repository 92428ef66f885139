// Timers on the virtual clock; focus and activation and their messages.
#include "fixture.h"

using namespace wintest;

namespace {

struct Tick {
  ULONG at;  // ms since the start
  MPARAM id;
  bool operator==(const Tick& o) const { return at == o.at && id == o.id; }
};

std::ostream& operator<<(std::ostream& os, const Tick& t) { return os << t.at << "ms:" << t.id; }

}  // namespace

TEST_F(WinTest, TimersFireExactlyOnTheVirtualClock) {
  HeadlessSetVirtualClock(TRUE);
  HWND w = make(HWND_DESKTOP);
  ULONG t0 = WinGetCurrentTime(hab);
  ASSERT_EQ(WinStartTimer(hab, w, 1, 500), 1);
  ASSERT_EQ(WinStartTimer(hab, w, 2, 200), 2);
  std::vector<Tick> got;
  QMSG q;
  while (got.size() < 7 && WinGetMsg(hab, &q, 0, 0, 0)) {
    ASSERT_EQ(q.msg, WM_TIMER);
    EXPECT_EQ(q.hwnd, w);
    got.push_back({WinGetCurrentTime(hab) - t0, q.mp1});
  }
  EXPECT_EQ(got, (std::vector<Tick>{{200, 2}, {400, 2}, {500, 1}, {600, 2}, {800, 2}, {1000, 1}, {1000, 2}}));
  // Stopping one leaves the other; restarting resets its period.
  EXPECT_TRUE(WinStopTimer(hab, w, 2));
  EXPECT_FALSE(WinStopTimer(hab, w, 2));
  EXPECT_EQ(WinStartTimer(hab, w, 1, 300), 1);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(WinGetCurrentTime(hab) - t0, 1300u);
  // A late loop gets one WM_TIMER, not the backlog.
  HeadlessAdvanceClock(1000);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(WinGetCurrentTime(hab) - t0, 2300u);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(WinGetCurrentTime(hab) - t0, 2600u);
  // Destroying the window ends its timers.
  WinDestroyWindow(w);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(WinStopTimer(hab, w, 1));
}

TEST_F(WinTest, PostedMessagesComeBeforeTimersAndQueueTimersGetIds) {
  HeadlessSetVirtualClock(TRUE);
  HWND w = make(HWND_DESKTOP);
  USHORT qt = WinStartTimer(hab, 0, 0, 50);
  ASSERT_GE(qt, 0x8000);
  USHORT qt2 = WinStartTimer(hab, 0, 0, 70);
  EXPECT_NE(qt, qt2);
  WinStartTimer(hab, w, 5, 90);
  HeadlessAdvanceClock(100);
  WinPostMsg(w, WM_USER, 0, 0);
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_USER);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_TIMER);
  EXPECT_EQ(q.hwnd, 0u);  // the queue timer was due first
  EXPECT_EQ(q.mp1, qt);
  EXPECT_TRUE(WinStopTimer(hab, 0, qt));
  EXPECT_TRUE(WinStopTimer(hab, 0, qt2));
}

TEST_F(WinTest, WaitingForATimerSleepsOnTheRealClock) {
  HWND w = make(HWND_DESKTOP);
  ULONG t0 = WinGetCurrentTime(hab);
  WinStartTimer(hab, w, 1, 30);
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_TIMER);
  EXPECT_GE(WinGetCurrentTime(hab) - t0, 30u);  // never early
}

TEST_F(WinTest, FocusMovesWithItsMessages) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  HWND a1 = make(a);
  take_log();
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, a1));
  EXPECT_EQ(only({WM_SETFOCUS, WM_ACTIVATE}),
            (std::vector<Entry>{{a, WM_ACTIVATE, TRUE, a}, {a1, WM_SETFOCUS, 0, TRUE}}));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a1);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
  // Activating a brought it to the front; now b comes forward.
  take_log();
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, b));
  EXPECT_EQ(only({WM_SETFOCUS, WM_ACTIVATE}), (std::vector<Entry>{{a1, WM_SETFOCUS, b, FALSE},
                                                                  {a, WM_ACTIVATE, FALSE, a},
                                                                  {b, WM_ACTIVATE, TRUE, b},
                                                                  {b, WM_SETFOCUS, a1, TRUE}}));
  EXPECT_EQ(enumerate(HWND_DESKTOP), (std::vector<HWND>{b, a}));
  // Within one top-level only WM_SETFOCUS travels.
  HWND b1 = make(b);
  take_log();
  WinSetFocus(HWND_DESKTOP, b1);
  EXPECT_EQ(only({WM_SETFOCUS, WM_ACTIVATE}),
            (std::vector<Entry>{{b, WM_SETFOCUS, b1, FALSE}, {b1, WM_SETFOCUS, b, TRUE}}));
  // A disabled window cannot take it.
  WinEnableWindow(a1, FALSE);
  EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, a1));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b1);
  // Nothing.
  EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, 0));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), 0u);
}

TEST_F(WinTest, FocusLeavesADestroyedWindowForItsOwnerOrParent) {
  HWND main = make(HWND_DESKTOP);
  HWND child = make(main);
  HWND dialog = make(HWND_DESKTOP, 0, 0, 10, 10, WS_VISIBLE, main);
  WinSetFocus(HWND_DESKTOP, dialog);
  WinDestroyWindow(dialog);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), main);
  WinSetFocus(HWND_DESKTOP, child);
  WinDestroyWindow(child);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), main);
  WinDestroyWindow(main);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
}

TEST_F(WinTest, AFocusChangeInsideWmSetFocusWins) {
  HWND a = make(HWND_DESKTOP);
  HWND a1 = make(a), a2 = make(a);
  // The frame-like window passes the focus on to its first child.
  handlers()[a] = [&](HWND h, USHORT m, MPARAM p1, MPARAM p2) -> MRESULT {
    if (m == WM_SETFOCUS && p2) WinSetFocus(HWND_DESKTOP, a1);
    return WinDefWindowProc(h, m, p1, p2);
  };
  WinSetFocus(HWND_DESKTOP, a2);
  take_log();
  WinSetFocus(HWND_DESKTOP, a);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a1);
  EXPECT_EQ(only({WM_SETFOCUS}), (std::vector<Entry>{{a2, WM_SETFOCUS, a, FALSE},
                                                     {a, WM_SETFOCUS, a2, TRUE},
                                                     {a, WM_SETFOCUS, a1, FALSE},
                                                     {a1, WM_SETFOCUS, a, TRUE}}));
}

TEST_F(WinTest, ActivateAndFramesComeForward) {
  ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("frame"), LogProc, CS_FRAME, 0));
  HWND client = make(HWND_DESKTOP);
  auto frame = [&] {
    return WinCreateWindow(client, const_cast<PSZ>("frame"), nullptr, WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP,
                           0, nullptr, nullptr);
  };
  HWND f1 = frame(), f2 = frame();
  HWND inner = make(f1);
  EXPECT_EQ(enumerate(client), (std::vector<HWND>{f2, f1}));
  WinSetFocus(HWND_DESKTOP, inner);
  EXPECT_EQ(enumerate(client), (std::vector<HWND>{f1, f2}));
  // SWP_ACTIVATE activates a top-level that is not active.
  HWND other = make(HWND_DESKTOP);
  ASSERT_TRUE(WinSetWindowPos(other, 0, 0, 0, 0, 0, SWP_ACTIVATE));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), other);
  ASSERT_TRUE(WinSetWindowPos(other, 0, 0, 0, 0, 0, SWP_DEACTIVATE));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), 0u);
}
