// A headless desktop with one sample window for the controls' tests: the
// window owns the controls the test makes and keeps every notification and
// command they send it. Input is injected as a user gives it, through the
// headless backend's keyboard and pointer, on a virtual clock (so that two
// clicks are a double click exactly when a test means one).
#ifndef TESTS_CTL_FIXTURE_H
#define TESTS_CTL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_fixture.h"
#include "pl_headless.h"
#include "platform.h"
#include "../headless_user.h"

namespace ctltest {

struct Note {
  USHORT id;
  USHORT code;
  MPARAM mp2;
};

struct Sink {
  std::vector<Note> notes;       // WM_CONTROL
  std::vector<USHORT> commands;  // WM_COMMAND ids
  std::vector<USHORT> chars;     // WM_CHAR virtual keys that reached the window (key down)
};

inline Sink& sink() {
  static Sink s;
  return s;
}

inline MRESULT SampleProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CONTROL:
      sink().notes.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp2});
      return 0;
    case WM_COMMAND:
      sink().commands.push_back(SHORT1FROMMP(mp1));
      return 0;
    case WM_CHAR:
      if (!(SHORT1FROMMP(mp1) & KC_KEYUP)) sink().chars.push_back(SHORT2FROMMP(mp2));
      return TRUE;
    case WM_ERASEBACKGROUND:
      return TRUE;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

class CtlTest : public testsupport::HeadlessTest, protected testuser::HeadlessUser {
 protected:
  static constexpr LONG kCx = 640, kCy = 480;
  CtlTest() : HeadlessTest({.screen = "640x480", .virtual_clock = true}) {}
  HWND top = 0;  // the sample window, filling the screen

  void SetUp() override {
    sink() = Sink{};
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("ctlsample"), SampleProc, 0, 0));
    top = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("ctlsample"), const_cast<PSZ>("Sample"), WS_VISIBLE,
                          0, 0, SHORT(kCx), SHORT(kCy), 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(top, 0u);
    LONG grey = CLR_PALEGRAY;
    WinSetPresParam(top, PP_BACKGROUNDCOLORINDEX, sizeof grey, &grey);
    WinSetFocus(HWND_DESKTOP, top);
    pump();
  }

  // A control in the sample window, owned by it, behind the ones made before
  // (so that the windows' order is the order they were made in).
  HWND make(PSZ cls, const char* text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, USHORT id,
            PVOID pres = nullptr) {
    HWND h = WinCreateWindow(top, cls, const_cast<PSZ>(text), style | WS_VISIBLE, SHORT(x), SHORT(y),
                             SHORT(cx), SHORT(cy), top, HWND_BOTTOM, id, nullptr, pres);
    EXPECT_NE(h, 0u);
    return h;
  }

  // Codes of the notifications from control `id`, in order.
  static std::vector<USHORT> codes(USHORT id) {
    std::vector<USHORT> out;
    for (const Note& n : sink().notes)
      if (n.id == id) out.push_back(n.code);
    return out;
  }
  static int count_of(USHORT id, USHORT code) {
    int n = 0;
    for (const Note& x : sink().notes) n += x.id == id && x.code == code;
    return n;
  }

  static MRESULT send(HWND h, USHORT msg, MPARAM mp1 = 0, MPARAM mp2 = 0) {
    return WinSendMsg(h, msg, mp1, mp2);
  }
  static SHORT sshort(MRESULT r) { return SHORT(SHORT1FROMMR(r)); }
};

}  // namespace ctltest

#endif
