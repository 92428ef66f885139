// WinSetWindowPos and its messages, z-order and enumeration, mapping.
#include "fixture.h"

using namespace wintest;

namespace {

enum Start { Normal, Hidden, Minimized };

struct SwpCase {
  const char* name;
  Start start;
  SHORT x, y, cx, cy;
  USHORT fs;
  std::vector<USHORT> msgs;  // WM_SIZE, WM_MOVE, WM_SHOW, WM_MINMAXFRAME in order
  SHORT ex, ey, ecx, ecy;    // position after
  bool visible, minimized, maximized;
};

// Every window starts at (10, 20), 100 x 50, in a 400 x 300 parent.
const SwpCase kSwpCases[] = {
    {"size", Normal, 0, 0, 120, 60, SWP_SIZE, {WM_SIZE}, 10, 20, 120, 60, true, false, false},
    {"same size", Normal, 0, 0, 100, 50, SWP_SIZE, {}, 10, 20, 100, 50, true, false, false},
    {"move", Normal, 30, 40, 0, 0, SWP_MOVE, {WM_MOVE}, 30, 40, 100, 50, true, false, false},
    {"move and size",
     Normal,
     30,
     40,
     1,
     2,
     SWP_MOVE | SWP_SIZE,
     {WM_SIZE, WM_MOVE},
     30,
     40,
     1,
     2,
     true,
     false,
     false},
    {"negative size clamps", Normal, 0, 0, -5, -5, SWP_SIZE, {WM_SIZE}, 10, 20, 0, 0, true, false, false},
    {"no flags change nothing", Normal, 1, 2, 3, 4, 0, {}, 10, 20, 100, 50, true, false, false},
    {"show hidden", Hidden, 0, 0, 0, 0, SWP_SHOW, {WM_SHOW}, 10, 20, 100, 50, true, false, false},
    {"show visible", Normal, 0, 0, 0, 0, SWP_SHOW, {}, 10, 20, 100, 50, true, false, false},
    {"hide", Normal, 0, 0, 0, 0, SWP_HIDE, {WM_SHOW}, 10, 20, 100, 50, false, false, false},
    {"hide wins over show",
     Normal,
     0,
     0,
     0,
     0,
     SWP_SHOW | SWP_HIDE,
     {WM_SHOW},
     10,
     20,
     100,
     50,
     false,
     false,
     false},
    {"show and z-order",
     Hidden,
     0,
     0,
     0,
     0,
     SWP_SHOW | SWP_ZORDER,
     {WM_SHOW},
     10,
     20,
     100,
     50,
     true,
     false,
     false},
    {"minimize",
     Normal,
     0,
     0,
     0,
     0,
     SWP_MINIMIZE,
     {WM_MINMAXFRAME, WM_SIZE},
     10,
     20,
     64,
     64,
     true,
     true,
     false},
    {"minimize twice", Minimized, 0, 0, 0, 0, SWP_MINIMIZE, {}, 10, 20, 64, 64, true, true, false},
    {"restore",
     Minimized,
     0,
     0,
     0,
     0,
     SWP_RESTORE,
     {WM_MINMAXFRAME, WM_SIZE},
     10,
     20,
     100,
     50,
     true,
     false,
     false},
    {"restore a normal window", Normal, 0, 0, 0, 0, SWP_RESTORE, {}, 10, 20, 100, 50, true, false, false},
    {"restore with size, move, z-order",
     Minimized,
     30,
     5,
     200,
     142,
     0x1007,
     {WM_MINMAXFRAME, WM_SIZE, WM_MOVE},
     30,
     5,
     200,
     142,
     true,
     false,
     false},
    {"maximize fills the parent",
     Normal,
     0,
     0,
     0,
     0,
     SWP_MAXIMIZE,
     {WM_MINMAXFRAME, WM_SIZE, WM_MOVE},
     0,
     0,
     400,
     300,
     true,
     false,
     true},
    {"minimize and hide",
     Normal,
     0,
     0,
     0,
     0,
     SWP_MINIMIZE | SWP_HIDE,
     {WM_MINMAXFRAME, WM_SIZE, WM_SHOW},
     10,
     20,
     64,
     64,
     false,
     true,
     false},
};

void PrintTo(const SwpCase& c, std::ostream* os) { *os << c.name; }

class SwpTest : public WinTest, public ::testing::WithParamInterface<SwpCase> {};

}  // namespace

TEST_P(SwpTest, MessagesAndPosition) {
  const SwpCase& c = GetParam();
  HWND parent = make(HWND_DESKTOP, 0, 0, 400, 300);
  HWND w = make(parent, 10, 20, 100, 50, c.start == Hidden ? 0 : WS_VISIBLE);
  if (c.start == Minimized) {
    ASSERT_TRUE(WinSetWindowPos(w, 0, 0, 0, 0, 0, SWP_MINIMIZE));
  }
  take_log();
  ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, c.x, c.y, c.cx, c.cy, c.fs));
  std::vector<USHORT> got;
  for (auto& e : only({WM_SIZE, WM_MOVE, WM_SHOW, WM_MINMAXFRAME})) got.push_back(e.msg);
  EXPECT_EQ(got, c.msgs);
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(w, &swp));
  EXPECT_EQ(swp.x, c.ex);
  EXPECT_EQ(swp.y, c.ey);
  EXPECT_EQ(swp.cx, c.ecx);
  EXPECT_EQ(swp.cy, c.ecy);
  EXPECT_EQ(WinIsWindowVisible(w) != FALSE, c.visible);
  ULONG style = WinQueryWindowULong(w, QWL_STYLE);
  EXPECT_EQ((style & WS_MINIMIZED) != 0, c.minimized);
  EXPECT_EQ((style & WS_MAXIMIZED) != 0, c.maximized);
  EXPECT_EQ((swp.fs & SWP_MINIMIZE) != 0, c.minimized);
  // The place it is restored to: the one it had before it was minimized or
  // maximized, else its own.
  const bool saved = c.minimized || c.maximized;
  EXPECT_EQ(SHORT(WinQueryWindowUShort(w, QWS_XRESTORE)), saved ? 10 : c.ex);
  EXPECT_EQ(SHORT(WinQueryWindowUShort(w, QWS_YRESTORE)), saved ? 20 : c.ey);
  EXPECT_EQ(SHORT(WinQueryWindowUShort(w, QWS_CXRESTORE)), saved ? 100 : c.ecx);
  EXPECT_EQ(SHORT(WinQueryWindowUShort(w, QWS_CYRESTORE)), saved ? 50 : c.ecy);
  // WM_SIZE carries the old size and the new one.
  for (auto& e : only({WM_SIZE})) {
    EXPECT_EQ(SHORT2FROMMP(e.mp2), USHORT(c.ecy));
    EXPECT_EQ(SHORT1FROMMP(e.mp2), USHORT(c.ecx));
  }
  for (auto& e : only({WM_SHOW})) EXPECT_EQ(e.mp1 != 0, c.visible);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwpTest, ::testing::ValuesIn(kSwpCases), [](const auto& i) {
  std::string n = i.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(WinTest, WmSizeCarriesOldAndNewSize) {
  HWND w = make(HWND_DESKTOP, 0, 0, 100, 50);
  take_log();
  WinSetWindowPos(w, 0, 0, 0, 120, 70, SWP_SIZE);
  EXPECT_EQ(only({WM_SIZE}),
            (std::vector<Entry>{{w, WM_SIZE, MPFROM2SHORT(100, 50), MPFROM2SHORT(120, 70)}}));
}

TEST_F(WinTest, AdjustWindowPosMayChangeTheRequest) {
  HWND w = make(HWND_DESKTOP, 0, 0, 100, 50);
  handlers()[w] = [](HWND h, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
    if (m == WM_ADJUSTWINDOWPOS) {
      auto* s = static_cast<PSWP>(PVOIDFROMMP(a));
      if (s->cx < 40) s->cx = 40;  // a minimum width, as a frame keeps one
    }
    return WinDefWindowProc(h, m, a, b);
  };
  WinSetWindowPos(w, 0, 0, 0, 10, 10, SWP_SIZE);
  SWP swp;
  WinQueryWindowPos(w, &swp);
  EXPECT_EQ(swp.cx, 40);
  EXPECT_EQ(swp.cy, 10);
  WinSetWindowPos(w, 0, 0, 0, 10, 10, SWP_SIZE | SWP_NOADJUST);
  WinQueryWindowPos(w, &swp);
  EXPECT_EQ(swp.cx, 10);
}

TEST_F(WinTest, EnumerationFollowsZOrder) {
  HWND p = make(HWND_DESKTOP);
  HWND a = make(p), b = make(p), c = make(p);  // each new one in front
  EXPECT_EQ(enumerate(p), (std::vector<HWND>{c, b, a}));
  EXPECT_EQ(WinQueryWindow(p, QW_TOP), c);
  EXPECT_EQ(WinQueryWindow(p, QW_BOTTOM), a);
  EXPECT_EQ(WinQueryWindow(c, QW_NEXT), b);
  EXPECT_EQ(WinQueryWindow(b, QW_PREV), c);
  EXPECT_EQ(WinQueryWindow(a, QW_NEXT), 0u);

  struct Step {
    HWND w, behind;
    std::vector<HWND> after;
  } steps[] = {
      {a, HWND_TOP, {a, c, b}},
      {a, c, {c, a, b}},  // behind a sibling
      {c, HWND_BOTTOM, {a, b, c}},
      {b, c, {a, c, b}},
  };
  for (auto& s : steps) {
    ASSERT_TRUE(WinSetWindowPos(s.w, s.behind, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(enumerate(p), s.after);
  }
  SWP swp;
  WinQueryWindowPos(c, &swp);
  EXPECT_EQ(swp.hwndInsertBehind, a);
  WinQueryWindowPos(a, &swp);
  EXPECT_EQ(swp.hwndInsertBehind, HWND_TOP);

  // An enumeration is a snapshot that skips windows destroyed since.
  HENUM e = WinBeginEnumWindows(p);
  WinDestroyWindow(c);
  EXPECT_EQ(WinGetNextWindow(e), a);
  EXPECT_EQ(WinGetNextWindow(e), b);
  EXPECT_EQ(WinGetNextWindow(e), 0u);
  EXPECT_TRUE(WinEndEnumWindows(e));

  // Top-levels enumerate under the desktop the same way.
  HWND t1 = make(HWND_DESKTOP), t2 = make(HWND_DESKTOP);
  EXPECT_EQ(enumerate(HWND_DESKTOP), (std::vector<HWND>{t2, t1, p}));
  EXPECT_EQ(WinQueryWindow(t1, QW_PREVTOP), t2);
  EXPECT_EQ(WinQueryWindow(a, QW_NEXTTOP), 0u);
}

TEST_F(WinTest, VisibilityIsInheritedAndMappingFollowsParents) {
  HWND p = make(HWND_DESKTOP, 100, 200, 300, 300);
  HWND c = make(p, 10, 20, 50, 50);
  HWND g = make(c, 1, 2, 5, 5);
  EXPECT_TRUE(WinIsWindowVisible(g));
  WinShowWindow(p, FALSE);
  EXPECT_FALSE(WinIsWindowVisible(g));
  EXPECT_TRUE(WinQueryWindowULong(g, QWL_STYLE) & WS_VISIBLE);
  WinShowWindow(p, TRUE);

  POINTL pt{0, 0};
  ASSERT_TRUE(WinMapWindowPoints(g, HWND_DESKTOP, &pt, 1));
  EXPECT_EQ(pt.x, 111);
  EXPECT_EQ(pt.y, 222);
  ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, c, &pt, 1));
  EXPECT_EQ(pt.x, 1);
  EXPECT_EQ(pt.y, 2);

  POINTL in{112, 223};
  EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &in, TRUE), g);
  EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &in, FALSE), p);
  POINTL out{5, 5};
  EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &out, TRUE), HWND_DESKTOP);
  RECTL r;
  ASSERT_TRUE(WinQueryWindowRect(c, &r));
  EXPECT_EQ(r.xRight, 50);
  ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &r));
  EXPECT_EQ(r.xRight, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
}

TEST_F(WinTest, EnableSendsWmEnableOnChange) {
  HWND w = make(HWND_DESKTOP);
  take_log();
  EXPECT_TRUE(WinEnableWindow(w, FALSE));
  EXPECT_TRUE(WinEnableWindow(w, FALSE));
  EXPECT_FALSE(WinIsWindowEnabled(w));
  EXPECT_TRUE(WinQueryWindowULong(w, QWL_STYLE) & WS_DISABLED);
  EXPECT_TRUE(WinEnableWindow(w, TRUE));
  EXPECT_EQ(only({WM_ENABLE}), (std::vector<Entry>{{w, WM_ENABLE, FALSE, 0}, {w, WM_ENABLE, TRUE, 0}}));
}
