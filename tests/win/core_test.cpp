// Messages, windows and their relations, window words, text, bad handles.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixture.h"

using namespace wintest;

namespace {

std::vector<USHORT> msgs_of(const std::vector<Entry>& l) {
  std::vector<USHORT> v;
  for (auto& e : l) v.push_back(e.msg);
  return v;
}

}  // namespace

TEST_F(WinTest, PostedMessagesArriveInOrderAndQuitEndsTheLoop) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  take_log();
  ASSERT_TRUE(WinPostMsg(a, WM_USER + 1, 11, 12));
  ASSERT_TRUE(WinPostMsg(b, WM_USER + 2, 21, 22));
  ASSERT_TRUE(WinPostMsg(0, WM_USER + 3, 31, 32));  // to the queue itself
  ASSERT_TRUE(WinPostMsg(a, WM_USER + 4, 41, 42));
  ASSERT_TRUE(WinPostMsg(a, WM_QUIT, 0, 0));
  std::vector<Entry> got;
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0)) {
    got.push_back({q.hwnd, q.msg, q.mp1, q.mp2});
    WinDispatchMsg(hab, &q);
  }
  EXPECT_EQ(q.msg, WM_QUIT);
  std::vector<Entry> want = {
      {a, WM_USER + 1, 11, 12}, {b, WM_USER + 2, 21, 22}, {0, WM_USER + 3, 31, 32}, {a, WM_USER + 4, 41, 42}};
  EXPECT_EQ(got, want);
  // Dispatch reached the windows, not the queue message without a window.
  std::vector<Entry> dispatched = {want[0], want[1], want[3]};
  EXPECT_EQ(take_log(), dispatched);
}

TEST_F(WinTest, FiltersSelectByWindowAndRange) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  HWND a1 = make(a);
  WinPostMsg(b, WM_USER + 1, 0, 0);
  WinPostMsg(a1, WM_USER + 2, 0, 0);
  WinPostMsg(a, WM_USER + 9, 0, 0);
  QMSG q;
  // A window filter takes the window and its descendants.
  ASSERT_TRUE(WinPeekMsg(hab, &q, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.hwnd, a1);
  // A range filter.
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, WM_USER + 5, WM_USER + 10, PM_NOREMOVE));
  EXPECT_EQ(q.msg, WM_USER + 9);
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_USER + 1);
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_USER + 9);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
}

TEST_F(WinTest, SendIsSynchronousAndWorksInsideASend) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  take_log();
  handlers()[a] = [&](HWND h, USHORT m, MPARAM p1, MPARAM p2) -> MRESULT {
    if (m == WM_USER + 1) return 100 + WinSendMsg(b, WM_USER + 2, p1 + 1, 0);
    if (m == WM_USER + 3) {
      EXPECT_TRUE(WinInSendMsg(hab));
      return 7;
    }
    return WinDefWindowProc(h, m, p1, p2);
  };
  handlers()[b] = [&](HWND h, USHORT m, MPARAM p1, MPARAM p2) -> MRESULT {
    if (m == WM_USER + 2) return 10 * WinSendMsg(a, WM_USER + 3, p1 + 1, 0);
    return WinDefWindowProc(h, m, p1, p2);
  };
  WinPostMsg(a, WM_USER + 9, 0, 0);  // a posted message waits; sends do not
  EXPECT_EQ(WinSendMsg(a, WM_USER + 1, 1, 0), 170u);
  std::vector<Entry> want = {{a, WM_USER + 1, 1, 0}, {b, WM_USER + 2, 2, 0}, {a, WM_USER + 3, 3, 0}};
  EXPECT_EQ(take_log(), want);
  QMSG q;
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_USER + 9);
}

TEST_F(WinTest, DestroyGoesOwnedFirstThenTheWindowThenItsChildren) {
  HWND p = make(HWND_DESKTOP);
  HWND c1 = make(p), c2 = make(p);
  HWND g = make(c2);
  HWND owned = make(HWND_DESKTOP, 0, 0, 10, 10, WS_VISIBLE, p);
  // Each WM_DESTROY records which of the family still exist at that moment.
  std::vector<std::pair<HWND, std::vector<BOOL>>> seen;
  HWND family[] = {p, c1, c2, g, owned};
  for (HWND h : family)
    handlers()[h] = [&](HWND w, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
      if (m == WM_DESTROY) {
        std::vector<BOOL> alive;
        for (HWND f : family) alive.push_back(WinIsWindow(hab, f));
        seen.push_back({w, alive});
      }
      return WinDefWindowProc(w, m, a, b);
    };
  ASSERT_TRUE(WinDestroyWindow(p));
  // Front to back among the children: c2 was created last, so it leads.
  std::vector<HWND> order;
  for (auto& s : seen) order.push_back(s.first);
  EXPECT_EQ(order, (std::vector<HWND>{owned, p, c2, g, c1}));
  // The owned window is gone before the parent hears WM_DESTROY; the
  // parent's children still exist then, and the parent stays valid while
  // they are destroyed.
  EXPECT_EQ(seen[1].second, (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, FALSE}));
  EXPECT_EQ(seen[4].second, (std::vector<BOOL>{TRUE, TRUE, FALSE, FALSE, FALSE}));
  for (HWND h : family) EXPECT_FALSE(WinIsWindow(hab, h));
  // Handles are not reused.
  HWND n = make(HWND_DESKTOP);
  for (HWND h : family) EXPECT_NE(n, h);
  EXPECT_FALSE(WinDestroyWindow(p));
}

TEST_F(WinTest, DestroyInsideWmDestroyAndDuringCreation) {
  HWND p = make(HWND_DESKTOP);
  HWND c = make(p);
  handlers()[c] = [&](HWND w, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
    if (m == WM_DESTROY) {
      EXPECT_TRUE(WinDestroyWindow(p));  // already going: harmless
    }
    return WinDefWindowProc(w, m, a, b);
  };
  EXPECT_TRUE(WinDestroyWindow(p));
  EXPECT_FALSE(WinIsWindow(hab, c));

  // WM_CREATE answering TRUE refuses the window.
  ASSERT_TRUE(WinRegisterClass(
      hab, const_cast<PSZ>("refuse"),
      [](HWND h, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
        log().push_back({h, m, a, b});
        return m == WM_CREATE ? TRUE : 0;
      },
      0, 0));
  take_log();
  HWND r = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("refuse"), nullptr, 0, 0, 0, 10, 10, 0, HWND_TOP, 0,
                           nullptr, nullptr);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(msgs_of(take_log()), (std::vector<USHORT>{WM_CREATE, WM_DESTROY}));
}

TEST_F(WinTest, CreateSendsCreateThenSizeWithTheCreateStruct) {
  struct Seen {
    SHORT x, y, cx, cy;
    USHORT id;
    std::string text;
  } seen{};
  int ctl = 5;
  ASSERT_TRUE(WinRegisterClass(
      hab, const_cast<PSZ>("cs"),
      [](HWND h, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
        log().push_back({h, m, a, b});
        return WinDefWindowProc(h, m, a, b);
      },
      0, 0));
  handlers().clear();
  take_log();
  HWND w = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("cs"), const_cast<PSZ>("Title"), 0, 3, 4, 50, 60, 0,
                           HWND_TOP, 9, &ctl, nullptr);
  ASSERT_NE(w, 0u);
  auto l = only({WM_CREATE, WM_SIZE});
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].msg, WM_CREATE);
  EXPECT_EQ(PVOIDFROMMP(l[0].mp1), &ctl);
  EXPECT_EQ(l[1], (Entry{w, WM_SIZE, 0, MPFROM2SHORT(50, 60)}));
  (void)seen;
  char buf[16];
  EXPECT_EQ(WinQueryWindowText(w, sizeof buf, buf), 5);
  EXPECT_STREQ(buf, "Title");
  EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 9);
}

TEST_F(WinTest, RelationsOwnerAndIds) {
  HWND p = make(HWND_DESKTOP);
  HWND a = make(p, 0, 0, 10, 10, WS_VISIBLE, 0, 7);
  HWND b = make(p, 0, 0, 10, 10, WS_VISIBLE, a, 8);
  EXPECT_EQ(WinQueryWindow(a, QW_PARENT), p);
  EXPECT_EQ(WinQueryWindow(p, QW_PARENT), HWND_DESKTOP);
  EXPECT_EQ(WinQueryWindow(b, QW_OWNER), a);
  EXPECT_EQ(WinQueryWindow(b, QW_FRAMEOWNER), a);
  EXPECT_EQ(WinWindowFromID(p, 8), b);
  EXPECT_EQ(WinWindowFromID(p, 99), 0u);
  EXPECT_TRUE(WinSetOwner(b, 0));
  EXPECT_EQ(WinQueryWindow(b, QW_OWNER), 0u);
  EXPECT_TRUE(WinSetOwner(a, b));
  EXPECT_FALSE(WinSetOwner(b, a));  // would make an owner loop
  EXPECT_TRUE(WinIsChild(a, p));
  EXPECT_FALSE(WinIsChild(p, a));
  EXPECT_EQ(WinQueryAnchorBlock(a), hab);
  // Reparenting to the desktop makes a top-level; back again a child.
  EXPECT_TRUE(WinSetParent(a, HWND_DESKTOP, FALSE));
  EXPECT_EQ(WinQueryWindow(a, QW_PARENT), HWND_DESKTOP);
  EXPECT_FALSE(WinSetParent(p, a, FALSE) && WinSetParent(a, p, FALSE));
}

TEST_F(WinTest, WindowWordsStyleIdTextAndClass) {
  HWND w = make(HWND_DESKTOP, 0, 0, 10, 10, WS_VISIBLE | 0x5, 0, 42, "Hello");
  EXPECT_TRUE(WinSetWindowULong(w, 0, 0xDEADBEEF));
  EXPECT_TRUE(WinSetWindowUShort(w, 4, 0x1234));
  EXPECT_TRUE(WinSetWindowPtr(w, 8, &w));
  EXPECT_EQ(WinQueryWindowULong(w, 0), 0xDEADBEEFu);
  EXPECT_EQ(WinQueryWindowUShort(w, 4), 0x1234);
  EXPECT_EQ(WinQueryWindowPtr(w, 8), &w);
  // Past the class's 16 bytes.
  EXPECT_FALSE(WinSetWindowULong(w, 13, 1));
  EXPECT_EQ(WinQueryWindowULong(w, 16), 0u);
  EXPECT_FALSE(WinSetWindowUShort(w, -100, 1));
  EXPECT_EQ(WinQueryWindowULong(w, QWL_STYLE), WS_VISIBLE | 0x5);
  EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 42);
  EXPECT_TRUE(WinSetWindowUShort(w, QWS_ID, 43));
  EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 43);
  EXPECT_EQ(WinQueryWindowULong(w, QWL_HMQ), hmq);

  char buf[80];
  EXPECT_EQ(WinQueryWindowText(w, sizeof buf, buf), 5);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_TRUE(WinSetWindowText(w, const_cast<PSZ>("A longer title")));
  EXPECT_EQ(WinQueryWindowTextLength(w), 14);
  char small[5];
  EXPECT_EQ(WinQueryWindowText(w, sizeof small, small), 4);  // cut to fit, NUL kept
  EXPECT_STREQ(small, "A lo");
  EXPECT_EQ(WinQueryClassName(w, sizeof buf, buf), 4);
  EXPECT_STREQ(buf, "test");
  EXPECT_EQ(WinQueryClassName(w, 3, buf), 2);
  EXPECT_STREQ(buf, "te");
}

TEST_F(WinTest, SubclassingChainsToTheOldProcedure) {
  HWND w = make(HWND_DESKTOP);
  static PFNWP old;
  static int seen;
  seen = 0;
  old = WinSubclassWindow(w, [](HWND h, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
    if (m == WM_USER) {
      ++seen;
      return 1 + old(h, m, a, b);
    }
    return old(h, m, a, b);
  });
  ASSERT_EQ(old, &LogProc);
  handlers()[w] = [](HWND, USHORT, MPARAM, MPARAM) -> MRESULT { return 41; };
  EXPECT_EQ(WinSendMsg(w, WM_USER, 0, 0), 42u);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(WinSubclassWindow(w, nullptr), nullptr);
}

TEST_F(WinTest, DefaultProcedureHandsKeysUpTheOwnerChainAndCloseQuits) {
  HWND top = make(HWND_DESKTOP);
  HWND mid = make(top, 0, 0, 10, 10, WS_VISIBLE, top);
  HWND leaf = make(mid, 0, 0, 10, 10, WS_VISIBLE, mid);
  handlers()[top] = [](HWND, USHORT m, MPARAM, MPARAM) -> MRESULT { return m == WM_CHAR ? 5 : 0; };
  take_log();
  EXPECT_EQ(WinSendMsg(leaf, WM_CHAR, 1, 2), 5u);
  EXPECT_EQ(take_log(),
            (std::vector<Entry>{{leaf, WM_CHAR, 1, 2}, {mid, WM_CHAR, 1, 2}, {top, WM_CHAR, 1, 2}}));
  WinSendMsg(leaf, WM_CLOSE, 0, 0);
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
  EXPECT_EQ(q.hwnd, leaf);
}

TEST_F(WinTest, AFullQueueRefusesThePost) {
  HWND w = make(HWND_DESKTOP);
  int ok = 0;
  while (WinPostMsg(w, WM_USER, 0, 0) && ok < 5000) ++ok;
  EXPECT_EQ(ok, 1024);
  EXPECT_EQ(WinGetLastError(hab), ULONG(PMERR_QUEUE_FULL));
  QMSG q;
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(WinPostMsg(w, WM_USER, 0, 0));
}

TEST_F(WinTest, MessagesOfADestroyedWindowAreDropped) {
  HWND a = make(HWND_DESKTOP), b = make(HWND_DESKTOP);
  WinPostMsg(a, WM_USER + 1, 0, 0);
  WinPostMsg(b, WM_USER + 2, 0, 0);
  WinDestroyWindow(a);
  QMSG q;
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.hwnd, b);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
}

TEST_F(WinTest, SendAndPostAcrossThreads) {
  HWND mine = make(HWND_DESKTOP);
  std::atomic<HWND> theirs{0};
  std::atomic<bool> ready{false};
  handlers()[mine] = [](HWND, USHORT m, MPARAM a, MPARAM) -> MRESULT { return m == WM_USER + 2 ? a * 3 : 0; };
  std::thread t([&] {
    HAB h2 = WinInitialize(0);
    HMQ q2 = WinCreateMsgQueue(h2, 0);
    HWND w = make(HWND_DESKTOP);
    // Its procedure sends back to the main thread's window while the main
    // thread waits in its own send: answered, no deadlock.
    handlers()[w] = [&](HWND, USHORT m, MPARAM a, MPARAM) -> MRESULT {
      if (m == WM_USER + 1) return WinSendMsg(mine, WM_USER + 2, a, 0) + 1;
      return 0;
    };
    theirs = w;
    ready = true;
    QMSG q;
    while (WinGetMsg(h2, &q, 0, 0, 0)) WinDispatchMsg(h2, &q);
    WinDestroyWindow(w);
    WinDestroyMsgQueue(q2);
    WinTerminate(h2);
  });
  while (!ready) std::this_thread::yield();
  EXPECT_EQ(WinSendMsg(theirs, WM_USER + 1, 5, 0), 16u);
  // A post from here wakes the other thread's wait.
  EXPECT_TRUE(WinPostMsg(theirs, WM_QUIT, 0, 0));
  t.join();
  // And a post from another thread wakes this one.
  std::thread poster([&] { WinPostMsg(mine, WM_USER + 7, 0, 0); });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_USER + 7);
  poster.join();
  // Another thread may not destroy our window.
  std::thread destroyer([&] { EXPECT_FALSE(WinDestroyWindow(mine)); });
  destroyer.join();
  EXPECT_TRUE(WinIsWindow(hab, mine));
}

// Every entry point refuses null, stale and foreign handles with its error
// result.
TEST_F(WinTest, BadHandlesGiveTheErrorResult) {
  HWND stale = make(HWND_DESKTOP);
  WinDestroyWindow(stale);
  const HWND bad[] = {0, stale, 0x00FFFFF0u, 0x37000020u, 0xFF000001u};
  char buf[16];
  SWP swp;
  RECTL r;
  for (HWND h : bad) {
    SCOPED_TRACE(testing::Message() << "hwnd " << std::hex << h);
    EXPECT_EQ(WinSendMsg(h, WM_USER, 0, 0), 0u);
    if (h) {
      EXPECT_FALSE(WinPostMsg(h, WM_USER, 0, 0));
    }
    EXPECT_FALSE(WinIsWindow(hab, h));
    EXPECT_FALSE(WinDestroyWindow(h));
    EXPECT_FALSE(WinSetWindowPos(h, HWND_TOP, 0, 0, 1, 1, SWP_SIZE));
    EXPECT_FALSE(WinQueryWindowPos(h, &swp));
    EXPECT_FALSE(WinQueryWindowRect(h, &r));
    EXPECT_FALSE(WinShowWindow(h, TRUE));
    EXPECT_FALSE(WinIsWindowVisible(h));
    EXPECT_FALSE(WinEnableWindow(h, TRUE));
    EXPECT_EQ(WinQueryWindow(h, QW_PARENT), 0u);
    EXPECT_EQ(WinQueryWindowText(h, sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(WinQueryWindowULong(h, QWL_STYLE), 0u);
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 0);
    EXPECT_FALSE(WinSetWindowText(h, const_cast<PSZ>("x")));
    EXPECT_EQ(WinSubclassWindow(h, LogProc), nullptr);
    EXPECT_EQ(WinBeginEnumWindows(h), 0u);
    if (h) {
      EXPECT_EQ(WinStartTimer(hab, h, 1, 10), 0);  // 0 asks for a queue timer
    }
    EXPECT_FALSE(WinSetOwner(h, 0));
    EXPECT_EQ(WinCreateWindow(h ? h : stale, const_cast<PSZ>("test"), nullptr, 0, 0, 0, 1, 1, 0, HWND_TOP, 0,
                              nullptr, nullptr),
              0u);
    if (h) {
      EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, h));
    }
    EXPECT_EQ(WinQueryAnchorBlock(h), 0u);
    EXPECT_FALSE(WinLockWindow(h, TRUE));
  }
  HWND w = make(HWND_DESKTOP);
  // Unknown class, null pointers, tiny buffers, bad anchor blocks.
  EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("nope"), nullptr, 0, 0, 0, 1, 1, 0, HWND_TOP, 0,
                            nullptr, nullptr),
            0u);
  EXPECT_EQ(WinGetLastError(hab), ULONG(PMERR_INVALID_CLASS));
  EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, nullptr, nullptr, 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr),
            0u);
  EXPECT_FALSE(WinRegisterClass(hab, nullptr, LogProc, 0, 0));
  EXPECT_FALSE(WinRegisterClass(hab, const_cast<PSZ>("x"), nullptr, 0, 0));
  EXPECT_FALSE(WinRegisterClass(hab + 77, const_cast<PSZ>("x"), LogProc, 0, 0));
  EXPECT_EQ(WinQueryWindowText(w, 0, buf), 0);
  EXPECT_EQ(WinQueryWindowText(w, 5, nullptr), 0);
  EXPECT_EQ(WinQueryClassName(w, 0, buf), 0);
  EXPECT_FALSE(WinQueryWindowPos(w, nullptr));
  EXPECT_FALSE(WinGetMsg(hab, nullptr, 0, 0, 0));
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab + 77, &q, 0, 0, 0));
  EXPECT_EQ(WinDispatchMsg(hab, nullptr), 0u);
  EXPECT_FALSE(WinEndEnumWindows(0x12345));
  EXPECT_EQ(WinGetNextWindow(0x12345), 0u);
  EXPECT_FALSE(WinPostQueueMsg(0x999, WM_USER, 0, 0));
  EXPECT_FALSE(WinDestroyMsgQueue(0x999));
  EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u);  // one per thread
  EXPECT_FALSE(WinTerminate(hab + 77));
  EXPECT_FALSE(WinSetWindowPos(w, 0x12345678, 0, 0, 0, 0, SWP_ZORDER));  // not a sibling
  EXPECT_FALSE(WinMapWindowPoints(w, HWND_DESKTOP, nullptr, 1));
  EXPECT_FALSE(WinLockWindow(w, FALSE));  // not locked
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 999), 0);
  EXPECT_FALSE(WinSetSysValue(HWND_DESKTOP, SV_CXSCREEN, 5));
}

// A signal becomes a message that the loop posts: sent from another thread
// while the loop waits (the handler may run on either thread), it wakes the
// loop; each signal takes one message; 0 gives the default action back.
TEST_F(WinTest, ASignalIsPostedAsItsMessageByTheLoopThatWaits) {
  HWND a = make(HWND_DESKTOP);
  take_log();
  ASSERT_TRUE(PlPostOnSignal(a, SIGUSR1, WM_USER + 7));
  EXPECT_FALSE(PlPostOnSignal(a, SIGUSR1, WM_USER + 8)) << "one message a signal";
  EXPECT_FALSE(PlPostOnSignal(a, SIGKILL, WM_USER + 8));
  EXPECT_FALSE(PlPostOnSignal(0x7FFFFF, SIGUSR2, WM_USER + 8)) << "no such window";
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGUSR1);
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  sender.join();
  EXPECT_EQ(q.hwnd, a);
  EXPECT_EQ(q.msg, WM_USER + 7);
  EXPECT_EQ(LONGFROMMP(q.mp1), SIGUSR1);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE)) << "one signal, one message";
  ASSERT_TRUE(PlPostOnSignal(a, SIGUSR1, 0));
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}
