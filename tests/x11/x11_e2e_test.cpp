// The layer on X, end to end through its C surface: the journal record hook
// gets a foreign application's input as WM_CHAR and pointer records, a
// playback hook's script reaches that application as the same keys and
// clicks and leaves nothing pressed, WinQueryFocus names its window, a
// screen capture through GpiBitBlt equals `xwd -root`, and the layer's own
// windows are X windows that paint and take input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform.h"
#include "x11_fixture.h"

#include <X11/Xutil.h>

namespace {

using xt::kScreenCy;

char* txt(const char* s) { return const_cast<char*>(s); }

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000ull + uint64_t(ts.tv_nsec) / 1000000ull;
}

MPARAM key_mp1(UCHAR scan, bool up) {
  USHORT fl = KC_SCANCODE | (up ? KC_KEYUP | KC_PREVDOWN : 0);
  return MPARAM(ULONG(fl) | (1u << 16) | (ULONG(scan) << 24));
}

std::vector<QMSG> g_recorded;
void RecordHook(HAB, PQMSG q) { g_recorded.push_back(*q); }

// A playback script in the manner of the journal: each event waits its gap
// from the moment the one before it was left.
struct Script {
  std::vector<std::pair<QMSG, ULONG>> steps;  // event, gap in ms
  size_t i = 0;
  size_t stop_after = ~size_t(0);  // releases itself after this many (an abort)
  ULONG fetch = 0;
  bool released = false;
};
Script g_script;

ULONG PlayHook(HAB hab, BOOL skip, PQMSG q) {
  Script& s = g_script;
  if (skip) {
    ++s.i;
    s.fetch = WinGetCurrentTime(hab);
    if (s.i >= s.steps.size() || s.i >= s.stop_after) {
      WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0);
      s.released = true;
    }
    return 0;
  }
  LONG w = LONG(s.fetch + s.steps[s.i].second - WinGetCurrentTime(hab));
  *q = s.steps[s.i].first;
  q->time = WinGetCurrentTime(hab);
  return w < 0 ? 0 : ULONG(w);
}

QMSG ev(USHORT msg, MPARAM mp1, LONG x = 0, LONG y = 0) { return QMSG{0, msg, mp1, 0, 0, POINTL{x, y}}; }

class X11Layer : public xt::X11Test {
 protected:
  bool open_backend() override { return false; }
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    setenv("QUINTARO_BACKEND", "x11", 1);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    g_recorded.clear();
    g_script = Script{};
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
    unsetenv("QUINTARO_BACKEND");
    X11Test::TearDown();
  }
  // Runs the message loop (which pumps the backend and a playback hook).
  bool loop_until(const std::function<bool()>& done, int timeout_ms = xt::kEventTimeoutMs) {
    uint64_t limit = now_ms() + uint64_t(timeout_ms);
    for (;;) {
      QMSG q;
      while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
      if (done()) return true;
      if (now_ms() >= limit) return false;
      usleep(1000);
    }
  }
  void focus(unsigned long window) {
    ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(X11Layer, RecordHookGetsAForeignApplicationsInputAsQueueMessages) {
  xt::Foreign f = xt::start_foreign({"--class", "Typist", "--geometry", "400x300+100+100"});
  ASSERT_NE(f.window, 0u);
  focus(f.window);
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "300", "200"}), 0);
  // The focus is the foreign window: a pseudo-handle, with its class and id 0.
  HWND foreign = WinQueryFocus(HWND_DESKTOP);
  ASSERT_TRUE(pl::backend::is_foreign_handle(foreign));
  char cls[80] = {};
  EXPECT_EQ(WinQueryClassName(foreign, sizeof cls, cls), 6);
  EXPECT_STREQ(cls, "Typist");
  EXPECT_EQ(WinQueryWindowUShort(foreign, QWS_ID), 0);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), foreign);

  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  ASSERT_EQ(xt::run({"xdotool", "key", "a", "shift+b", "Return", "mousemove", "150", "220", "click", "1"}),
            0);
  struct Want {
    USHORT msg;
    USHORT flags;  // WM_CHAR: key flags
    UCHAR scan;
    USHORT ch, vk;
    LONG x, y;
  };
  const USHORT S = KC_SCANCODE, C = KC_CHAR, V = KC_VIRTUALKEY, U = KC_KEYUP | KC_PREVDOWN;
  const LONG y = kScreenCy - 1 - 200, y2 = kScreenCy - 1 - 220;
  const Want want[] = {
      {WM_CHAR, S | C, 0x1E, 'a', 0, 300, y},
      {WM_CHAR, S | C | U | KC_LONEKEY, 0x1E, 'a', 0, 300, y},
      {WM_CHAR, S | V | KC_SHIFT, 0x2A, 0, VK_SHIFT, 300, y},
      {WM_CHAR, S | C | KC_SHIFT, 0x30, 'B', 0, 300, y},
      {WM_CHAR, S | V | U, 0x2A, 0, VK_SHIFT, 300, y},          // xdotool lets Shift go first
      {WM_CHAR, S | C | U | KC_LONEKEY, 0x30, 'b', 0, 300, y},  // the last key that went down
      {WM_CHAR, S | C | V, 0x1C, 0x0D, VK_NEWLINE, 300, y},
      {WM_CHAR, S | C | V | U | KC_LONEKEY, 0x1C, 0x0D, VK_NEWLINE, 300, y},
      {WM_MOUSEMOVE, 0, 0, 0, 0, 150, y2},
      {WM_BUTTON1DOWN, 0, 0, 0, 0, 150, y2},
      {WM_BUTTON1UP, 0, 0, 0, 0, 150, y2},
  };
  ASSERT_TRUE(loop_until([&] { return g_recorded.size() >= std::size(want); }));
  loop_until([] { return false; }, 30);
  ASSERT_TRUE(WinReleaseHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  ASSERT_EQ(g_recorded.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const QMSG& q = g_recorded[i];
    const Want& w = want[i];
    EXPECT_EQ(q.msg, w.msg);
    EXPECT_EQ(q.ptl.x, w.x);
    EXPECT_EQ(q.ptl.y, w.y);
    if (i) {
      EXPECT_GE(LONG(q.time - g_recorded[i - 1].time), 0);
    }
    if (w.msg != WM_CHAR) continue;
    EXPECT_EQ(SHORT1FROMMP(q.mp1), w.flags);
    EXPECT_EQ(CHAR3FROMMP(q.mp1), 1);  // repeat count
    EXPECT_EQ(CHAR4FROMMP(q.mp1), w.scan);
    EXPECT_EQ(SHORT1FROMMP(q.mp2), w.ch);
    EXPECT_EQ(SHORT2FROMMP(q.mp2), w.vk);
    EXPECT_EQ(q.hwnd, foreign);  // the focus window's pseudo-handle
  }
  // Recording does not take the input away from the application.
  std::string line;
  EXPECT_TRUE(f.child->wait_for("ButtonRelease button=1 x=50 y=120", &line, xt::kEventTimeoutMs));
}

// The display's application makes its own double clicks: every press is
// recorded as a press, so a replay gives it both presses of a double click,
// and a recording begun just after a click keeps its own first press.
TEST_F(X11Layer, EveryPressIsRecordedAsAPressDoubleClicksAndClicksAcrossRecordingsIncluded) {
  xt::Foreign f = xt::start_foreign({"--class", "Typist", "--geometry", "400x300+100+100"});
  ASSERT_NE(f.window, 0u);
  auto presses = [] {
    size_t n = 0;
    for (const QMSG& q : g_recorded) n += q.msg == WM_BUTTON1DOWN;
    for (const QMSG& q : g_recorded) EXPECT_NE(q.msg, WM_BUTTON1DBLCLK);
    return n;
  };
  auto ups = [] {
    size_t n = 0;
    for (const QMSG& q : g_recorded) n += q.msg == WM_BUTTON1UP;
    return n;
  };
  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "150", "220", "click", "--repeat", "2", "--delay", "40", "1"}),
            0);
  ASSERT_TRUE(loop_until([&] { return ups() >= 2; }));
  EXPECT_EQ(presses(), 2u);
  ASSERT_TRUE(WinReleaseHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  // A second recording, its click at once at the same place.
  g_recorded.clear();
  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  ASSERT_EQ(xt::run({"xdotool", "click", "1"}), 0);
  ASSERT_TRUE(loop_until([&] { return ups() >= 1; }));
  EXPECT_EQ(presses(), 1u);
  ASSERT_TRUE(WinReleaseHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
}

TEST_F(X11Layer, PlaybackScriptReachesTheForeignClientAndLeavesNothingPressed) {
  xt::Foreign f = xt::start_foreign({"--class", "Target", "--geometry", "400x300+100+100"});
  ASSERT_NE(f.window, 0u);
  focus(f.window);
  // Layer (200, 767 - 150) is X (200, 150): inside the client at (100, 50).
  const LONG x = 200, y = kScreenCy - 1 - 150;
  g_script.steps = {
      {ev(WM_MOUSEMOVE, 0, x, y), 0},
      {ev(WM_BUTTON1DOWN, 0, x, y), 10},
      {ev(WM_BUTTON1UP, 0, x, y), 10},
      {ev(WM_CHAR, key_mp1(0x1E, false)), 10},
      {ev(WM_CHAR, key_mp1(0x1E, true)), 10},
      {ev(WM_CHAR, key_mp1(0x2A, false)), 10},
      {ev(WM_CHAR, key_mp1(0x30, false)), 10},
      {ev(WM_CHAR, key_mp1(0x30, true)), 10},
      {ev(WM_CHAR, key_mp1(0x2A, true)), 10},
      {ev(WM_CHAR, key_mp1(SC_UP, false)), 10},
      {ev(WM_CHAR, key_mp1(SC_UP, true)), 10},
      {ev(WM_BUTTON2DOWN, 0, x + 10, y), 10},  // moves first, then the right button
      {ev(WM_BUTTON2UP, 0, x + 10, y), 10},
  };
  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
  ASSERT_TRUE(loop_until([] { return g_script.released; }));
  const char* want[] = {
      "ButtonPress button=1 x=100 y=50 root_x=200 root_y=150 win=top",
      "ButtonRelease button=1 x=100 y=50 root_x=200 root_y=150 win=top",
      "KeyPress keycode=38 keysym=a",
      "KeyRelease keycode=38 keysym=a",
      "KeyPress keycode=50 keysym=Shift_L",
      "KeyPress keycode=56 keysym=B",
      "KeyRelease keycode=56 keysym=B",
      "KeyRelease keycode=50 keysym=Shift_L",
      "KeyPress keycode=111 keysym=Up",
      "KeyRelease keycode=111 keysym=Up",
      "ButtonPress button=3 x=110 y=50 root_x=210 root_y=150 win=top",
      "ButtonRelease button=3 x=110 y=50 root_x=210 root_y=150 win=top",
  };
  for (const char* w : want) {
    std::string line;
    ASSERT_TRUE(f.child->read_line(line, xt::kEventTimeoutMs)) << "waiting for " << w;
    EXPECT_EQ(line.substr(0, std::strlen(w)), w);
  }
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(xt::pressed_soon(d, ""), "");
}

// The pointer moves that playback makes over foreign windows are not input
// of the layer's own windows; a click after them still lands where the
// script puts it.
TEST_F(X11Layer, PlaybackClicksLandWhereTheScriptSaysAfterMovesOverForeignWindows) {
  // Bottom left of the screen, where the layer's pointer starts (0, 0).
  xt::Foreign f = xt::start_foreign({"--class", "Corner", "--geometry", "200x200+0+568"});
  ASSERT_NE(f.window, 0u);
  g_script.steps = {
      {ev(WM_MOUSEMOVE, 0, 500, 500), 0},
      {ev(WM_BUTTON1DOWN, 0, 0, 0), 10},
      {ev(WM_BUTTON1UP, 0, 0, 0), 10},
  };
  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
  ASSERT_TRUE(loop_until([] { return g_script.released; }));
  std::string line;
  EXPECT_TRUE(
      f.child->wait_for("ButtonPress button=1 x=0 y=199 root_x=0 root_y=767", &line, xt::kEventTimeoutMs));
}

// A replay that stops in the middle (the hook releases itself, or the
// program ends) lets go of whatever it held down.
TEST_F(X11Layer, AbortedPlaybackLeavesNothingPressed) {
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  for (bool by_terminate : {false, true}) {
    SCOPED_TRACE(by_terminate ? "WinTerminate" : "hook released");
    g_script = Script{};
    g_script.steps = {
        {ev(WM_MOUSEMOVE, 0, 500, 500), 0},     {ev(WM_CHAR, key_mp1(0x2A, false)), 5},
        {ev(WM_CHAR, key_mp1(0x1E, false)), 5}, {ev(WM_BUTTON1DOWN, 0, 500, 500), 5},
        {ev(WM_CHAR, key_mp1(0x1E, true)), 5},  // never reached
    };
    g_script.stop_after = by_terminate ? ~size_t(0) : 4;
    ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(PlayHook), 0));
    if (by_terminate) {
      ASSERT_TRUE(loop_until([] { return g_script.i >= 4; }));
      EXPECT_EQ(xt::pressed_soon(d, "key 38 key 50 button 1 "), "key 38 key 50 button 1 ");
      WinDestroyMsgQueue(hmq_);
      WinTerminate(hab_);
      hmq_ = 0;
      hab_ = 0;
    } else {
      ASSERT_TRUE(loop_until([] { return g_script.released; }));
    }
    EXPECT_EQ(xt::pressed_soon(d, ""), "");
  }
}

TEST_F(X11Layer, PhysicalKeyStateIsTheServers) {
  ASSERT_EQ(xt::run({"xdotool", "keydown", "shift"}), 0);
  EXPECT_EQ(USHORT(WinGetPhysKeyState(HWND_DESKTOP, 0x2A)), 0x8000);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, 0x1E), 0);
  ASSERT_EQ(xt::run({"xdotool", "keyup", "shift"}), 0);
  EXPECT_EQ(WinGetPhysKeyState(HWND_DESKTOP, 0x2A), 0);
}

// Reads an XWD file of the root as 0x00RRGGBB, rows top-down.
std::vector<uint32_t> xwd_root(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto field = [&](int i) {
    const uint8_t* p = &b[size_t(i) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  std::vector<uint32_t> out;
  if (b.size() < 100 || field(11) != 32 || field(7) != 0) return out;  // 32 bpp, LSB first
  w = int(field(4));
  h = int(field(5));
  size_t bpl = field(12), start = size_t(field(0)) + size_t(field(19)) * 12;
  if (b.size() < start + bpl * size_t(h)) return {};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &b[start + size_t(y) * bpl + size_t(x) * 4];
      out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return out;
}

MRESULT RedProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
std::vector<QMSG> g_window_input;
int g_activations = 0;

MRESULT RedProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    HPS ps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    RECTL all{0, 0, 200, 100};
    WinFillRect(ps, &all, CLR_RED);
    RECTL corner{0, 0, 20, 10};  // bottom left
    WinFillRect(ps, &corner, CLR_BLUE);
    WinEndPaint(ps);
    return 0;
  }
  if (msg == WM_ACTIVATE && SHORT1FROMMP(mp1)) ++g_activations;
  if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP || msg == WM_CHAR) {
    g_window_input.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}});
    return MRESULT(TRUE);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(X11Layer, OurWindowIsAnXWindowThatPaintsAndTakesInput) {
  g_window_input.clear();
  ASSERT_TRUE(WinRegisterClass(hab_, txt("RedBox"), RedProc, 0, 0));
  // Layer (300, 400) bottom left, 200 x 100: X 300..500, 768-500 .. 768-400.
  HWND w = WinCreateWindow(HWND_DESKTOP, txt("RedBox"), txt("Red box"), WS_VISIBLE, 300, 400, 200, 100, 0,
                           HWND_TOP, 7, nullptr, nullptr);
  ASSERT_NE(w, 0u);
  loop_until([] { return false; }, 200);  // mapped, exposed, painted

  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/x11-e2e-XXXXXX";
  int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(xt::run({"xwd", "-root", "-silent", "-out", path}), 0);
  int cx = 0, cy = 0;
  std::vector<uint32_t> xwd = xwd_root(path, cx, cy);
  unlink(path.c_str());
  ASSERT_EQ(cx, 1024);
  auto at = [&](int x, int y) { return xwd[size_t(y) * size_t(cx) + size_t(x)]; };
  const int top = kScreenCy - 500;     // X row of the window's top
  EXPECT_EQ(at(300, top), 0xFF0000u);  // top left: red
  EXPECT_EQ(at(499, top + 99 - 10), 0xFF0000u);
  EXPECT_EQ(at(300, top + 99), 0x0000FFu);  // bottom left corner: blue
  EXPECT_EQ(at(319, top + 90), 0x0000FFu);
  EXPECT_NE(at(299, top), 0xFF0000u);  // outside

  // The screen through the layer: GpiBitBlt from the screen into a bitmap
  // equals xwd pel for pel.
  HPS screen = WinGetScreenPS(HWND_DESKTOP);
  HDC dc = DevOpenDC(hab_, OD_MEMORY, txt("*"), 0, nullptr, 0);
  SIZEL page{0, 0};
  HPS mem = GpiCreatePS(hab_, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  BITMAPINFOHEADER bh{12, 1024, 768, 1, 24};
  HBITMAP bm = GpiCreateBitmap(mem, &bh, 0, nullptr, nullptr);
  GpiSetBitmap(mem, bm);
  POINTL pts[3] = {{0, 0}, {1024, 768}, {0, 0}};
  ASSERT_EQ(GpiBitBlt(mem, screen, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  std::vector<BYTE> line(1024 * 3);
  struct {
    BITMAPINFO bmi;
    RGB more;
  } info{};
  size_t differ = 0;
  for (LONG row = 0; row < 768; ++row) {  // bitmap rows bottom-up
    info.bmi.cbFix = 12;
    info.bmi.cPlanes = 1;
    info.bmi.cBitCount = 24;
    ASSERT_EQ(GpiQueryBitmapBits(mem, row, 1, line.data(), &info.bmi), 1);
    for (int x = 0; x < 1024; ++x) {
      uint32_t got = uint32_t(line[size_t(x) * 3 + 2]) << 16 | uint32_t(line[size_t(x) * 3 + 1]) << 8 |
                     line[size_t(x) * 3];
      if (got != at(x, kScreenCy - 1 - row)) ++differ;
    }
  }
  EXPECT_EQ(differ, 0u);
  GpiSetBitmap(mem, 0);
  GpiDeleteBitmap(bm);
  GpiDestroyPS(mem);
  DevCloseDC(dc);
  WinReleasePS(screen);

  // Its X window carries its title; a click in it arrives at the window,
  // in its own coordinates (origin bottom left).
  std::string ids = xt::run_output({"xdotool", "search", "--name", "Red box"});
  ASSERT_FALSE(ids.empty());
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "310", std::to_string(top + 95), "click", "1"}), 0);
  ASSERT_TRUE(loop_until([] { return g_window_input.size() >= 2; }));
  EXPECT_EQ(g_window_input[0].msg, WM_BUTTON1DOWN);
  EXPECT_EQ(SHORT1FROMMP(g_window_input[0].mp1), 10);
  EXPECT_EQ(SHORT2FROMMP(g_window_input[0].mp1), 4);
  EXPECT_EQ(g_window_input[1].msg, WM_BUTTON1UP);

  // Focus follows the X focus: given to our window, it is the layer's
  // focus, and keys typed go to it.
  ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", ids.substr(0, ids.find('\n'))}), 0);
  ASSERT_TRUE(loop_until([&] { return WinQueryFocus(HWND_DESKTOP) == w; }));
  g_window_input.clear();
  ASSERT_EQ(xt::run({"xdotool", "key", "a"}), 0);
  ASSERT_TRUE(loop_until([] { return g_window_input.size() >= 2; }));
  EXPECT_EQ(g_window_input[0].msg, WM_CHAR);
  EXPECT_EQ(CHAR4FROMMP(g_window_input[0].mp1), 0x1E);
  EXPECT_EQ(SHORT1FROMMP(g_window_input[0].mp2), 'a');

  // Covered by another application's window and uncovered again, it is
  // repainted from the layer's pixels.
  auto red_at_top_left = [&] {
    uint32_t pel = 0;
    return b_->read_screen(RECTL{300, 499, 301, 500}, &pel, 1) && pel == 0xFF0000u;
  };
  EXPECT_TRUE(red_at_top_left());
  {
    xt::Foreign cover = xt::start_foreign({"--geometry", "220x120+290+258"});
    ASSERT_NE(cover.window, 0u);
    loop_until([] { return false; }, 50);
    EXPECT_FALSE(red_at_top_left());
  }
  EXPECT_TRUE(loop_until(red_at_top_left));
  WinDestroyWindow(w);
}

int g_closes = 0;

MRESULT CloseCountingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    return 0;  // the window decides; here it stays
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A window manager's close command (WM_DELETE_WINDOW) reaches the window as
// WM_CLOSE, as its own system menu's Close would.
TEST_F(X11Layer, WindowManagersCloseCommandPostsCloseToTheWindow) {
  g_closes = 0;
  ASSERT_TRUE(WinRegisterClass(hab_, txt("Closable"), CloseCountingProc, 0, 0));
  HWND w = WinCreateWindow(HWND_DESKTOP, txt("Closable"), txt("Closable window"), WS_VISIBLE, 100, 100, 120,
                           80, 0, HWND_TOP, 9, nullptr, nullptr);
  ASSERT_NE(w, 0u);
  loop_until([] { return false; }, 100);
  std::string ids = xt::run_output({"xdotool", "search", "--name", "Closable window"});
  ASSERT_FALSE(ids.empty());
  const Window xw = std::stoul(ids.substr(0, ids.find('\n')));

  Display* d = probe();
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xw;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(XSendEvent(d, xw, False, NoEventMask, &e), 0);
  XSync(d, False);
  EXPECT_TRUE(loop_until([] { return g_closes == 1; }));
  EXPECT_TRUE(WinIsWindow(hab_, w));  // the window's own procedure kept it
  WinDestroyWindow(w);
}

// The layer's own focus moves the display's: a window the layer activates
// takes the X focus from whatever had it, and keys typed go to it.
TEST_F(X11Layer, ActivatingOurWindowGivesItTheDisplaysFocus) {
  ASSERT_TRUE(WinRegisterClass(hab_, txt("RedBox"), RedProc, 0, 0));
  HWND a = WinCreateWindow(HWND_DESKTOP, txt("RedBox"), txt("Box A"), WS_VISIBLE, 100, 100, 200, 100, 0,
                           HWND_TOP, 1, nullptr, nullptr);
  HWND b = WinCreateWindow(HWND_DESKTOP, txt("RedBox"), txt("Box B"), WS_VISIBLE, 400, 100, 200, 100, 0,
                           HWND_TOP, 2, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  loop_until([] { return false; }, 100);
  auto xid = [](const char* name) {
    std::string ids = xt::run_output({"xdotool", "search", "--name", name});
    return std::stoul(ids.substr(0, ids.find('\n')));
  };
  const unsigned long xa = xid("Box A"), xb = xid("Box B");
  xt::Foreign f = xt::start_foreign({"--geometry", "100x100+800+100"});
  focus(f.window);
  ASSERT_TRUE(pl::backend::is_foreign_handle(WinQueryFocus(HWND_DESKTOP)));
  Display* d = probe();
  auto x_focus = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return static_cast<unsigned long>(w);
  };
  for (auto [h, x] : {std::pair{b, xb}, std::pair{a, xa}, std::pair{b, xb}}) {
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, h));
    loop_until([] { return false; }, 30);  // stale focus news must not undo it
    EXPECT_EQ(x_focus(), x);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), h);
  }
  // Two moves before the loop hears of the first: the last one stands, and
  // the news of the first does not start the focus going to and fro.
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, a));
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, b));
  g_activations = 0;
  loop_until([] { return false; }, 100);
  EXPECT_EQ(g_activations, 0);
  EXPECT_EQ(x_focus(), xb);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b);
  // Recorded keys typed into our own window carry its handle.
  g_window_input.clear();
  ASSERT_TRUE(WinSetHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));
  ASSERT_EQ(xt::run({"xdotool", "key", "a"}), 0);
  ASSERT_TRUE(loop_until([] { return g_window_input.size() >= 2 && g_recorded.size() >= 2; }));
  EXPECT_EQ(g_window_input[0].hwnd, b);
  EXPECT_EQ(g_window_input[0].msg, WM_CHAR);
  EXPECT_EQ(g_recorded[0].msg, WM_CHAR);
  EXPECT_EQ(g_recorded[0].hwnd, b);
  ASSERT_TRUE(WinReleaseHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0));

  // An X top-level with the window's class and no decorations asked for.
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(d, xb, &hint));
  EXPECT_STREQ(hint.res_class, "RedBox");
  XFree(hint.res_name);
  XFree(hint.res_class);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  ASSERT_EQ(XGetWindowProperty(d, xb, motif, 0, 5, False, motif, &type, &format, &n, &after, &data), Success);
  ASSERT_EQ(n, 5u);
  const long* hints = reinterpret_cast<const long*>(data);
  EXPECT_EQ(hints[0] & 2, 2);  // decorations given ...
  EXPECT_EQ(hints[2], 0);      // ... as none
  XFree(data);
}

// The server going away ends the process with a message, recording or not.
TEST_F(X11Layer, ServerGoneEndsTheProcessWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool recording : {false, true}) {
    EXPECT_EXIT(
        {
          if (recording && !WinSetHook(hab_, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(RecordHook), 0))
            _exit(10);
          xvfb_->stop();
          loop_until([] { return false; }, 5000);
          _exit(11);
        },
        testing::ExitedWithCode(1), "the display is gone")
        << (recording ? "recording" : "idle");
  }
}

TEST(X11LayerFaults, WinInitializeFailsWithoutADisplay) {
  setenv("QUINTARO_BACKEND", "x11", 1);
  setenv("DISPLAY", ":4093", 1);
  testing::internal::CaptureStderr();
  HAB hab = WinInitialize(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hab, 0u);
  EXPECT_THAT(err, testing::HasSubstr("cannot open X display"));
  unsetenv("DISPLAY");
  unsetenv("QUINTARO_BACKEND");
}

}  // namespace
