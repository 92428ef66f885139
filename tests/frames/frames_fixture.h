// A headless desktop for the frame tests: anchor block, queue, a client
// class that keeps what reaches it, injected input on a virtual clock, and
// pictures for a person to look at.
#ifndef TESTS_FRAMES_FIXTURE_H
#define TESTS_FRAMES_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "pl_headless.h"
#include "pl_test.h"
#include "platform.h"
#include "../headless_user.h"

namespace frametest {

struct Msg {
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
};

struct Sink {
  std::vector<Msg> msgs;  // what reached client windows of the class "ftclient"
  std::function<MRESULT(HWND, USHORT, MPARAM, MPARAM, bool*)> hook;
};

inline Sink& sink() {
  static Sink s;
  return s;
}

inline MRESULT ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  static const USHORT kKept[] = {WM_COMMAND, WM_SYSCOMMAND, WM_INITMENU,        WM_MENUEND,
                                 WM_CHAR,    WM_HELP,       WM_CONTROL,         WM_TIMER,
                                 WM_CLOSE,   HM_ERROR,      HM_QUERY_KEYS_HELP, WM_USER + 1};
  for (USHORT k : kKept)
    if (k == msg) sink().msgs.push_back({hwnd, msg, mp1, mp2});
  if (sink().hook) {
    bool done = false;
    MRESULT r = sink().hook(hwnd, msg, mp1, mp2, &done);
    if (done) return r;
  }
  switch (msg) {
    case WM_CHAR:
      return TRUE;  // a client that takes every key, so none travels on
    case WM_CLOSE:
      return 0;
    case WM_ERASEBACKGROUND:
      return TRUE;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

class FrameTest : public testsupport::HeadlessTest, protected testuser::HeadlessUser {
 protected:
  static constexpr LONG kCx = 800, kCy = 600;
  FrameTest() : HeadlessTest({.screen = "800x600", .virtual_clock = true}), HeadlessUser(20000) {}

  void SetUp() override {
    sink() = Sink{};
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("ftclient"), ClientProc, 0, 8));
  }

  void TearDown() override {
    PlTestClearActivate();
    sink() = Sink{};
    HeadlessTest::TearDown();
  }

  // A visible standard window with a client of the logging class.
  HWND std_window(ULONG fcf, HWND* client, const char* title = "Sample", HWND parent = HWND_DESKTOP,
                  USHORT id = 1) {
    HWND c = 0;
    HWND f = WinCreateStdWindow(parent, WS_VISIBLE, &fcf, const_cast<PSZ>("ftclient"), const_cast<PSZ>(title),
                                WS_VISIBLE, 0, id, &c);
    if (client) *client = c;
    return f;
  }

  std::vector<Msg> of(USHORT msg) const {
    std::vector<Msg> out;
    for (const Msg& m : sink().msgs)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  std::vector<USHORT> commands() const {
    std::vector<USHORT> out;
    for (const Msg& m : of(WM_COMMAND)) out.push_back(SHORT1FROMMP(m.mp1));
    return out;
  }

  static RECTL screen_rect(HWND h) {
    SWP s{};
    WinQueryWindowPos(h, &s);
    POINTL p{0, 0};
    WinMapWindowPoints(h, HWND_DESKTOP, &p, 1);
    return RECTL{p.x, p.y, p.x + s.cx, p.y + s.cy};
  }
  // Writes the screen to <build>/tests/frames/pictures/<name>.
  void picture(const char* name) {
    pump();
    mkdir(FRAMES_PICTURE_DIR, 0755);
    std::string path = std::string(FRAMES_PICTURE_DIR) + "/" + name;
    EXPECT_TRUE(HeadlessDumpScreen(path.c_str())) << path;
  }
};

}  // namespace frametest

#endif
