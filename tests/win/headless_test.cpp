// The headless backend: screen size setting, compositing in z-order,
// the PNG dump, the clock, alarms.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "backend/backend.h"
#include "fixture.h"
#include "png_io.h"
#include "win/win_internal.h"

using namespace wintest;

namespace {

// Fills a top-level's whole pixel buffer with one colour and presents it.
void paint(HWND top, uint32_t colour) {
  RECTL all{0, 0, 0, 0};
  {
    pl::win::Lock l(pl::win::state_mutex());
    pl::win::Window* w = pl::win::find(top);
    ASSERT_NE(w, nullptr);
    std::fill(w->pixels.pels.begin(), w->pixels.pels.end(), colour);
    all = RECTL{0, 0, w->pixels.cx, w->pixels.cy};
  }
  pl::win::present(top, all);
}

uint32_t pel(LONG x, LONG y) {
  uint32_t v = 0xFFFFFFFF;
  RECTL r{x, y, x + 1, y + 1};
  EXPECT_TRUE(pl::backend::current().read_screen(r, &v, 1));
  return v;
}

}  // namespace

TEST(HeadlessScreen, SizeComesFromTheSetting) {
  setenv("QUINTARO_BACKEND", "headless", 1);
  struct {
    const char* value;
    LONG cx, cy;
  } cases[] = {{nullptr, 1024, 768},  {"640x480", 640, 480}, {"800x600x24", 800, 600},
               {"banana", 1024, 768}, {"8x8", 1024, 768},    {"99999x10", 1024, 768}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("QUINTARO_SCREEN", c.value, 1);
    else
      unsetenv("QUINTARO_SCREEN");
    HAB hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), c.cx);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), c.cy);
    EXPECT_TRUE(WinTerminate(hab));
  }
  unsetenv("QUINTARO_SCREEN");
}

TEST(HeadlessScreen, TestInterfaceNeedsAnOpenBackend) {
  EXPECT_FALSE(HeadlessInjectKey(SC_SPACE, TRUE));
  EXPECT_FALSE(HeadlessInjectPointer(1, 1));
  EXPECT_FALSE(HeadlessDumpScreen("/nonexistent/x.png"));
}

TEST_F(WinTest, TopLevelsAreCompositedInZOrder) {
  HWND back = make(HWND_DESKTOP, 10, 10, 100, 100);
  HWND front = make(HWND_DESKTOP, 50, 50, 100, 100);
  paint(back, 0x00FF0000);
  paint(front, 0x0000FF00);
  EXPECT_EQ(pel(5, 5), 0x00000000u);    // the desktop
  EXPECT_EQ(pel(20, 20), 0x00FF0000u);  // only the back window
  EXPECT_EQ(pel(60, 60), 0x0000FF00u);  // both: the front one shows
  EXPECT_EQ(pel(149, 149), 0x0000FF00u);
  EXPECT_EQ(pel(150, 150), 0x00000000u);  // right and top edges are exclusive
  WinSetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(pel(60, 60), 0x00FF0000u);
  WinShowWindow(back, FALSE);
  EXPECT_EQ(pel(60, 60), 0x0000FF00u);
  EXPECT_EQ(pel(20, 20), 0x00000000u);
  WinSetWindowPos(front, 0, 0, 0, 0, 0, SWP_MOVE);
  EXPECT_EQ(pel(20, 20), 0x0000FF00u);
  // Growing keeps what was there at the bottom left; new pels are black.
  WinSetWindowPos(front, 0, 0, 0, 200, 100, SWP_SIZE);
  EXPECT_EQ(pel(99, 50), 0x0000FF00u);
  EXPECT_EQ(pel(150, 50), 0x00000000u);
  // A locked window's presentation waits for the unlock.
  WinLockWindow(front, TRUE);
  paint(front, 0x000000FF);
  EXPECT_EQ(pel(20, 20), 0x0000FF00u);
  WinLockWindow(front, FALSE);
  EXPECT_EQ(pel(20, 20), 0x000000FFu);
  WinDestroyWindow(front);
  EXPECT_EQ(pel(20, 20), 0x00000000u);
}

TEST_F(WinTest, ScreenDumpIsAPngOfTheScreen) {
  HWND w = make(HWND_DESKTOP, 0, 0, 4, 3);
  paint(w, 0x00123456);
  std::string path =
      std::filesystem::temp_directory_path() / ("quintaro-dump-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(HeadlessDumpScreen(path.c_str()));
  testsupport::Image img;
  const bool read = testsupport::png_read(path, img);
  std::remove(path.c_str());
  ASSERT_TRUE(read);
  EXPECT_TRUE(img.stored_rgb8);
  ASSERT_EQ(img.cx, 1024);
  ASSERT_EQ(img.cy, 768);
  // Rows top-down: the window sits in the last three rows.
  EXPECT_EQ(img.at(0, 767), 0x00123456u);
  EXPECT_EQ(img.at(3, 765), 0x00123456u);
  EXPECT_EQ(img.at(0, 764), 0x00000000u);
  EXPECT_EQ(img.at(4, 767), 0x00000000u);
  EXPECT_FALSE(HeadlessDumpScreen("/nonexistent-dir/x.png"));
}

TEST_F(WinTest, VirtualClockStandsStillUntilAdvanced) {
  HeadlessSetVirtualClock(TRUE);
  EXPECT_TRUE(HeadlessQueryVirtualClock());
  ULONG t = WinGetCurrentTime(hab);
  usleep(20000);
  EXPECT_EQ(WinGetCurrentTime(hab), t);
  HeadlessAdvanceClock(1234);
  EXPECT_EQ(WinGetCurrentTime(hab), t + 1234);
  HeadlessAdvanceClockNs(500000);
  HeadlessAdvanceClockNs(500000);
  EXPECT_EQ(WinGetCurrentTime(hab), t + 1235);
  HeadlessSetVirtualClock(FALSE);
  EXPECT_FALSE(HeadlessQueryVirtualClock());
}

TEST_F(WinTest, AlarmsAreCounted) {
  EXPECT_EQ(HeadlessQueryAlarmCount(), 0u);
  EXPECT_EQ(HeadlessQueryLastAlarm(), -1);
  EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_ERROR));
  EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_NOTE));
  EXPECT_EQ(HeadlessQueryAlarmCount(), 2u);
  EXPECT_EQ(HeadlessQueryLastAlarm(), WA_NOTE);
  EXPECT_FALSE(WinAlarm(HWND_DESKTOP, 7));
  WinSetSysValue(HWND_DESKTOP, SV_ALARM, 0);  // alarms off: quietly nothing
  EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_WARNING));
  EXPECT_EQ(HeadlessQueryAlarmCount(), 2u);
}
