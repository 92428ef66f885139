// A headless window system for one painting test: anchor block, queue, a
// window class whose windows run per-window handlers, and the screen read
// back through the headless backend's own picture of it.
#ifndef GPI_TEST_WIN_FIXTURE_H
#define GPI_TEST_WIN_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform.h"
#include "png_io.h"

namespace gpitest {

using testsupport::Handler;
using testsupport::handlers;
using testsupport::Image;
using testsupport::png_read;

// WM_PAINT and WM_ERASEBACKGROUND as they arrive, in order.
inline std::vector<std::pair<HWND, USHORT>>& paint_log() {
  static std::vector<std::pair<HWND, USHORT>> l;
  return l;
}

inline MRESULT TestProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT || msg == WM_ERASEBACKGROUND) paint_log().push_back({hwnd, msg});
  return testsupport::run_handler(hwnd, msg, mp1, mp2);
}

class PaintTest : public testsupport::HeadlessTest {
 protected:
  static constexpr int32_t kScreenCx = 400, kScreenCy = 300;
  PaintTest() : HeadlessTest({.screen = "400x300"}) {}

  void SetUp() override {
    paint_log().clear();
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("gpitest"), TestProc, 0, 0));
  }

  HWND make(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE, Handler h = nullptr,
            PVOID pres = nullptr) {
    HWND w = WinCreateWindow(parent, const_cast<PSZ>("gpitest"), const_cast<PSZ>(""), style, SHORT(x),
                             SHORT(y), SHORT(cx), SHORT(cy), 0, HWND_TOP, 0, nullptr, pres);
    if (h) handlers()[w] = std::move(h);
    return w;
  }

  // Runs the queue until it is empty, WM_PAINT included; returns how many
  // messages were dispatched (bounded, so a painting loop fails the test).
  int pump(int limit = 1000) {
    QMSG q;
    int n = 0;
    while (n < limit && WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
      WinDispatchMsg(hab, &q);
      ++n;
    }
    return n;
  }

  // The screen as the headless backend composes it.
  Image screen() {
    Image img;
    std::string path = ::testing::TempDir() + "gpi-screen-" + std::to_string(getpid()) + ".png";
    EXPECT_TRUE(HeadlessDumpScreen(path.c_str()));
    EXPECT_TRUE(png_read(path, img));
    std::remove(path.c_str());
    return img;
  }

  static uint32_t at(const Image& img, int32_t x, int32_t y) {  // origin bottom left
    return img.pels[size_t(img.cy - 1 - y) * img.cx + x];
  }
};

// A handler that paints its update region with one colour and counts.
inline Handler fill_with(LONG color, int* count = nullptr) {
  return [color, count](HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    RECTL r;
    HPS ps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    WinFillRect(ps, &r, color);
    WinEndPaint(ps);
    if (count) ++*count;
    return 0;
  };
}

}  // namespace gpitest

#endif
