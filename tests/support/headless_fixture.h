// The headless desktop for one test: the headless backend on a screen of the
// size the test asks for, this thread's anchor block and message queue,
// the virtual clock when asked, and per-window handlers for the windows of
// a test's own classes. Fixtures derive from HeadlessTest, call its SetUp
// first (ASSERT_NO_FATAL_FAILURE) and its TearDown last; those that drive
// windows as a user would derive from testuser::HeadlessUser too, which
// shares the anchor block.
#ifndef TESTS_SUPPORT_HEADLESS_FIXTURE_H
#define TESTS_SUPPORT_HEADLESS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "pl_headless.h"
#include "pl_win.h"

namespace testsupport {

// This thread's anchor block: one for the desktop fixture and the person at
// it (both derive from it virtually).
struct Anchor {
  HAB hab = 0;
};

// What a window of a test's class does with a message; tests install one a
// window, others get WinDefWindowProc.
using Handler = std::function<MRESULT(HWND, USHORT, MPARAM, MPARAM)>;

inline std::map<HWND, Handler>& handlers() {
  static std::map<HWND, Handler> h;
  return h;
}

inline MRESULT run_handler(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  auto it = handlers().find(hwnd);
  if (it != handlers().end() && it->second) return it->second(hwnd, msg, mp1, mp2);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct HeadlessOptions {
  const char* screen = nullptr;  // QUINTARO_SCREEN, "<cx>x<cy>"; the default size when null
  bool virtual_clock = false;
};

class HeadlessTest : public ::testing::Test, protected virtual Anchor {
 protected:
  explicit HeadlessTest(HeadlessOptions options = {}) : options_(options) {}

  HMQ hmq = 0;

  void SetUp() override {
    setenv("QUINTARO_BACKEND", "headless", 1);
    if (options_.screen) setenv("QUINTARO_SCREEN", options_.screen, 1);
    handlers().clear();
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    if (options_.virtual_clock) HeadlessSetVirtualClock(TRUE);
  }

  void TearDown() override {
    if (hmq) WinDestroyMsgQueue(hmq);
    if (hab) WinTerminate(hab);
    handlers().clear();
    HeadlessSetVirtualClock(FALSE);
  }

 private:
  HeadlessOptions options_;
};

}  // namespace testsupport

#endif
