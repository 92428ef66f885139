// Record, then replay, through the window system's journal hooks: a test
// window standing in for the main window sets the hooks on the library's
// begin messages and writes and reads a real Recording File, as the main
// program does. What was recorded replays as the same events, with the
// recorded gaps plus the speed adjustment.
#include <unistd.h>

#include <cstdio>

#include "hooks_fixture.h"
#include "pl_dos.h"
#include "pl_gpi.h"

using namespace hooktest;

namespace {

MRESULT TargetProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool is_input(USHORT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_JOURNALNOTIFY; }

class RoundTrip : public HooksTest {
 protected:
  HMODULE hmod = 0;
  HWND target = 0;
  FILE* file = nullptr;
  LONG index = 0;
  bool recording = false, playing = false;
  std::string path;
  static constexpr USHORT kEnded = WM_USER + 0x99;

  void SetUp() override {
    HooksTest::SetUp();
    if (HasFatalFailure()) return;
    // The main program loads the library by name once more for the handle.
    ASSERT_EQ(DosLoadModule(nullptr, 0, "KLVHOOKS", &hmod), NO_ERROR);
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("#6Edit"), TargetProc, 0, 0));
    target = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("#6Edit"), const_cast<PSZ>(""), WS_VISIBLE, 0, 0,
                             800, 600, 0, HWND_TOP, 258, nullptr, nullptr);
    ASSERT_NE(target, 0u);
    WinValidateRect(HWND_DESKTOP, nullptr, TRUE);
    WinSetFocus(HWND_DESKTOP, target);
    char tmpl[] = "/tmp/klvhooks-rt-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
    handler = [this](USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      return main_window(msg, mp1, mp2, r);
    };
  }

  void TearDown() override {
    if (recording) WinReleaseHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(JHKDLL_RECORDHOOK), hmod);
    if (playing) WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(JHKDLL_PLAYHOOK), hmod);
    if (file) fclose(file);
    if (!path.empty()) unlink(path.c_str());
    handler = nullptr;
    if (hmod) DosFreeModule(hmod);
    HooksTest::TearDown();
  }

  ULONG focus_classid() {
    HWND f = WinQueryFocus(HWND_DESKTOP);
    char cls[80] = {};
    WinQueryClassName(f, sizeof cls, cls);
    return qroClassIdValue(cls, WinQueryWindowUShort(f, QWS_ID));
  }

  // The main window's side of recording and replay, reduced to the file work.
  bool main_window(USHORT msg, MPARAM, MPARAM mp2, MRESULT* r) {
    *r = 0;
    switch (msg) {
      case JHK_BEGINRECORD:
        unlink(atom_name(SHORT1FROMMP(mp2)).c_str());
        file = fopen(atom_name(SHORT1FROMMP(mp2)).c_str(), "ab");
        recording =
            file && WinSetHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(JHKDLL_RECORDHOOK), hmod);
        return true;
      case JHK_RECORDMSG: {
        QMSG m = decoded(*transfer);
        switch (qroRecWindowRule(m.msg, m.mp1)) {
          case QRO_WF_SKIP:
            return true;
          case QRO_WF_ZERO:
            m.hwnd = 0;
            break;
          case QRO_WF_CLASSID:
            m.hwnd = focus_classid();
            break;
          default:
            break;
        }
        QROREC rec;
        EXPECT_TRUE(qroRecEncode(&m, &rec));
        EXPECT_TRUE(qroRecAppend(file, &rec));
        return true;
      }
      case JHK_EXITRECORD:
        WinReleaseHook(hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(JHKDLL_RECORDHOOK), hmod);
        recording = false;
        fclose(file);
        file = nullptr;
        return true;
      case JHK_BEGINPLAY:
        file = fopen(atom_name(SHORT1FROMMP(mp2)).c_str(), "rb");
        if (!file) return true;
        index = 0;
        if (!qroRecRead(file, index++, transfer)) return true;
        playing = WinSetHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(JHKDLL_PLAYHOOK), hmod);
        return true;
      case JHK_PLAYNEXT: {
        if (!qroRecRead(file, index, transfer)) {
          WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(JHKDLL_PLAYHOOK), hmod);
          playing = false;
          fclose(file);
          file = nullptr;
          WinPostMsg(app, kEnded, 0, 0);
          *r = 1;
          return true;
        }
        ++index;
        QMSG m = decoded(*transfer);
        bool key_down = (m.msg == WM_CHAR || m.msg == WM_VIOCHAR) && !(SHORT1FROMMP(m.mp1) & KC_KEYUP);
        *r = key_down ? (m.hwnd == focus_classid()) : 1;
        return true;
      }
    }
    return false;
  }

  std::vector<QMSG> read_file() {
    std::vector<QMSG> v;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return v;
    QROREC rec;
    for (LONG i = 0; qroRecRead(f, i, &rec); ++i) v.push_back(decoded(rec));
    fclose(f);
    return v;
  }

  void drain() {
    QMSG q;
    while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
  }
};

struct Step {
  ULONG after;  // ms since the step before
  char kind;    // 'm' pointer move, 'k' key, 'b' button
  LONG a, b;    // x, y / scan code / button number
  bool down;
};

}  // namespace

TEST_F(RoundTrip, WhatIsRecordedReplaysWithTheRecordedGapsPlusTheAdjustment) {
  const Step steps[] = {
      {0, 'm', 300, 400, false},  // record 0: proves the file is not empty, never replayed
      {60, 'm', 320, 410, false},   {120, 'k', 0x1E, 0, true}, {80, 'k', 0x1E, 0, false},
      {500, 'b', 1, 0, true},       {40, 'b', 1, 0, false},    {1300, 'm', 330, 420, false},
      {12000, 'k', 0x30, 0, true},                          // a gap above ten seconds: no wait at all
      {10020, 'k', 0x30, 0, false}, {20, 'b', 2, 0, true},  // a gap below the adjustment: no wait
      {700, 'b', 2, 0, false},
  };
  const USHORT want_msgs[] = {WM_MOUSEMOVE,   WM_MOUSEMOVE,   WM_CHAR,      WM_CHAR,
                              WM_BUTTON1DOWN, WM_BUTTON1UP,   WM_MOUSEMOVE, WM_CHAR,
                              WM_CHAR,        WM_BUTTON2DOWN, WM_BUTTON2UP};
  constexpr size_t n = sizeof steps / sizeof steps[0];

  JHKDLL_BEGINRECORD(path.c_str(), nullptr, JHKDLL_GETSTOPRECORDKEY());
  ASSERT_TRUE(recording);
  ULONG t0 = WinGetCurrentTime(hab);
  for (const Step& s : steps) {
    HeadlessAdvanceClock(s.after);
    if (s.kind == 'm') HeadlessInjectPointer(s.a, s.b);
    if (s.kind == 'k') HeadlessInjectKey(USHORT(s.a), s.down);
    if (s.kind == 'b') HeadlessInjectButton(USHORT(s.a), s.down);
    drain();
  }
  HeadlessAdvanceClock(300);
  HeadlessInjectKey(SC_NUMLOCK, TRUE);  // the stop-record key
  EXPECT_FALSE(recording);
  HeadlessInjectKey(SC_NUMLOCK, FALSE);
  drain();

  std::vector<QMSG> recorded = read_file();
  ASSERT_EQ(recorded.size(), n);
  ULONG at = 0;
  const ULONG classid = qroClassIdValue("#6Edit", 258);
  EXPECT_EQ(classid, 0x01023623u);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    at += steps[i].after;
    EXPECT_EQ(recorded[i].msg, want_msgs[i]);
    EXPECT_EQ(recorded[i].time - t0, at);
    if (recorded[i].msg == WM_CHAR)
      EXPECT_EQ(recorded[i].hwnd, steps[i].down ? classid : target);
    else
      EXPECT_EQ(recorded[i].hwnd, 0u);
  }

  // Replay, counting what the window gets and when.
  JHKDLL_BEGINPLAY(path.c_str(), nullptr);
  ASSERT_TRUE(playing);
  ULONG p0 = WinGetCurrentTime(hab);
  std::vector<QMSG> got;
  QMSG q;
  bool ended = false;
  // Until the end is posted, then what is still queued.
  for (int guard = 0; guard < 10000; ++guard) {
    if (!ended) {
      ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    } else if (!WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
      break;
    }
    if (q.msg == kEnded) ended = true;
    if (q.hwnd == target && is_input(q.msg)) {
      QMSG a = q;
      a.hwnd = WinGetCurrentTime(hab) - p0;  // when it arrived
      a.time -= p0;
      got.push_back(a);
    }
    WinDispatchMsg(hab, &q);
  }
  ASSERT_TRUE(ended);
  ASSERT_FALSE(playing);

  // The made-up move to (200, 200) first, at once; then records 1 to n-1,
  // each its gap minus 25 ms after the one before (none below 0 or above
  // ten seconds), record 1 at once.
  ASSERT_EQ(got.size(), n);
  EXPECT_EQ(got[0].msg, WM_MOUSEMOVE);
  EXPECT_EQ(got[0].mp1, MPFROM2SHORT(200, 200));
  EXPECT_EQ(got[0].hwnd, 0u);
  ULONG when = 0;
  for (size_t i = 1; i < n; ++i) {
    SCOPED_TRACE(i);
    LONG gap = i == 1 ? 0 : LONG(steps[i].after) + JHK_SPEED_BASE;
    if (gap < 0 || gap > LONG(JHK_WAIT_MAX)) gap = 0;
    when += ULONG(gap);
    EXPECT_EQ(got[i].msg, recorded[i].msg);
    EXPECT_EQ(got[i].mp1, recorded[i].mp1);
    EXPECT_EQ(got[i].mp2, recorded[i].mp2);
    EXPECT_EQ(got[i].ptl.x, recorded[i].ptl.x);
    EXPECT_EQ(got[i].ptl.y, recorded[i].ptl.y);
    EXPECT_EQ(got[i].hwnd, when) << "arrival";
    EXPECT_EQ(got[i].time, when) << "stamped with the time of the replay";
  }
  EXPECT_EQ(when, 0u + 95 + 55 + 475 + 15 + 1275 + 0 + 9995 + 0 + 675);
}
