// A headless window system for one test: anchor block, queue, a logging
// window class, and per-window handlers that a test installs.
#ifndef TESTS_WIN_FIXTURE_H
#define TESTS_WIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_fixture.h"
#include "pl_gpi.h"
#include "pl_headless.h"
#include "pl_win.h"

namespace wintest {

using testsupport::Handler;
using testsupport::handlers;

struct Entry {
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
  bool operator==(const Entry& o) const {
    return hwnd == o.hwnd && msg == o.msg && mp1 == o.mp1 && mp2 == o.mp2;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{hwnd " << std::hex << e.hwnd << " msg 0x" << e.msg << " mp1 0x" << e.mp1 << " mp2 0x"
            << e.mp2 << std::dec << "}";
}

inline std::vector<Entry>& log() {
  static std::vector<Entry> l;
  return l;
}
// Messages that every window gets and that most tests do not look at.
inline std::vector<USHORT>& ignored() {
  static std::vector<USHORT> v;
  return v;
}

inline MRESULT LogProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  bool skip = false;
  for (USHORT m : ignored()) skip |= m == msg;
  if (!skip) log().push_back({hwnd, msg, mp1, mp2});
  return testsupport::run_handler(hwnd, msg, mp1, mp2);
}

class WinTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    log().clear();
    ignored() = {WM_ADJUSTWINDOWPOS, WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS};
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("test"), LogProc, 0, 16));
  }

  HWND make(HWND parent, SHORT x = 0, SHORT y = 0, SHORT cx = 100, SHORT cy = 100, ULONG style = WS_VISIBLE,
            HWND owner = 0, USHORT id = 0, const char* text = "") {
    HWND w = WinCreateWindow(parent, const_cast<PSZ>("test"), const_cast<PSZ>(text), style, x, y, cx, cy,
                             owner, HWND_TOP, id, nullptr, nullptr);
    // Painting is not what these tests look at: new windows start valid.
    WinValidateRect(HWND_DESKTOP, nullptr, TRUE);
    return w;
  }

  std::vector<Entry> take_log() {
    auto l = log();
    log().clear();
    return l;
  }

  // Messages of the log that are one of `msgs`.
  std::vector<Entry> only(std::initializer_list<USHORT> msgs) {
    std::vector<Entry> out;
    for (auto& e : log())
      for (USHORT m : msgs)
        if (e.msg == m) out.push_back(e);
    return out;
  }

  std::vector<HWND> enumerate(HWND parent) {
    std::vector<HWND> v;
    HENUM e = WinBeginEnumWindows(parent);
    for (HWND h; (h = WinGetNextWindow(e)) != 0;) v.push_back(h);
    WinEndEnumWindows(e);
    return v;
  }
};

}  // namespace wintest

#endif
