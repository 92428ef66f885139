// Frame windows: the frame controls the creation flags ask for and their
// layout on every size, the title, the active look, minimizing to an icon
// and restoring, moving and sizing with the pointer.
#include "frames_fixture.h"

namespace frametest {
namespace {

class FrameWindowTest : public FrameTest {};

struct Controls {
  ULONG fcf;
  std::vector<USHORT> present;
  std::vector<USHORT> absent;
};

TEST_F(FrameWindowTest, CreationFlagsGiveTheirFrameControls) {
  const Controls kCases[] = {
      {FCF_TITLEBAR, {FID_TITLEBAR, FID_CLIENT}, {FID_SYSMENU, FID_MINMAX, FID_MENU}},
      {FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER,
       {FID_TITLEBAR, FID_SYSMENU, FID_MINMAX, FID_CLIENT},
       {FID_MENU}},
      // The main window's flags: menu, icon and accelerators from resource 1.
      {0x0008CC3F, {FID_TITLEBAR, FID_SYSMENU, FID_MINMAX, FID_MENU, FID_CLIENT}, {}},
      // The list windows' flags.
      {0x5019, {FID_TITLEBAR, FID_MINMAX, FID_CLIENT}, {FID_SYSMENU, FID_MENU}},
  };
  for (const Controls& c : kCases) {
    SCOPED_TRACE(c.fcf);
    HWND client = 0;
    HWND f = std_window(c.fcf, &client);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(WinWindowFromID(f, FID_CLIENT), client);
    for (USHORT id : c.present) EXPECT_NE(WinWindowFromID(f, id), 0u) << std::hex << id;
    for (USHORT id : c.absent) EXPECT_EQ(WinWindowFromID(f, id), 0u) << std::hex << id;
    char cls[8] = {};
    WinQueryClassName(f, sizeof cls, cls);
    EXPECT_STREQ(cls, "#1");
    WinDestroyWindow(f);
  }
}

// The frame controls tile the frame inside its border, whatever its size:
// title line on top (system menu, title, buttons), the menu under it, the
// client in the rest.
TEST_F(FrameWindowTest, LayoutFollowsEverySize) {
  HWND client = 0;
  HWND f = std_window(0x0008CC3F, &client);
  ASSERT_NE(f, 0u);
  const SIZEL kSizes[] = {{500, 400}, {300, 200}, {640, 480}};
  LONG tb = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), mb = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  for (const SIZEL& s : kSizes) {
    SCOPED_TRACE(s.cx);
    ASSERT_TRUE(WinSetWindowPos(f, 0, 10, 10, SHORT(s.cx), SHORT(s.cy), SWP_MOVE | SWP_SIZE));
    SWP title{}, sys{}, mm{}, menu{}, cl{};
    WinQueryWindowPos(WinWindowFromID(f, FID_TITLEBAR), &title);
    WinQueryWindowPos(WinWindowFromID(f, FID_SYSMENU), &sys);
    WinQueryWindowPos(WinWindowFromID(f, FID_MINMAX), &mm);
    WinQueryWindowPos(WinWindowFromID(f, FID_MENU), &menu);
    WinQueryWindowPos(client, &cl);
    LONG b = sys.x;  // the border
    EXPECT_GT(b, 0);
    EXPECT_EQ(sys.y + sys.cy, s.cy - b);
    EXPECT_EQ(title.x, sys.x + sys.cx);
    EXPECT_EQ(title.x + title.cx, mm.x);
    EXPECT_EQ(mm.x + mm.cx, s.cx - b);
    EXPECT_EQ(title.cy, tb);
    EXPECT_EQ(menu.y + menu.cy, title.y);
    EXPECT_EQ(menu.cy, mb);
    EXPECT_EQ(menu.cx, s.cx - 2 * b);
    EXPECT_EQ(cl.y + cl.cy, menu.y);
    EXPECT_EQ(cl.x, b);
    EXPECT_EQ(cl.y, b);
    EXPECT_EQ(cl.cx, s.cx - 2 * b);
  }
  // The client heard of its new size.
  WinDestroyWindow(f);
}

TEST_F(FrameWindowTest, TitleBarAndFrameShareTheText) {
  HWND f = std_window(FCF_TITLEBAR | FCF_SYSMENU, nullptr, "First");
  HWND tb = WinWindowFromID(f, FID_TITLEBAR);
  EXPECT_EQ(text_of(tb), "First");
  // The main window sets its title on the title bar: the frame (which the
  // single-instance check and the window list read) follows.
  WinSetWindowText(tb, const_cast<PSZ>("QUINTARO ! - Editor - 2.1"));
  EXPECT_EQ(text_of(f), "QUINTARO ! - Editor - 2.1");
  WinSetWindowText(f, const_cast<PSZ>("Back"));
  EXPECT_EQ(text_of(tb), "Back");
  WinDestroyWindow(f);
}

TEST_F(FrameWindowTest, ActiveFrameLooksActive) {
  HWND a = std_window(FCF_TITLEBAR | FCF_SIZEBORDER, nullptr, "A");
  HWND b = std_window(FCF_TITLEBAR | FCF_SIZEBORDER, nullptr, "B");
  WinSetWindowPos(a, HWND_TOP, 10, 300, 300, 200, SWP_MOVE | SWP_SIZE);
  WinSetWindowPos(b, HWND_TOP, 400, 300, 300, 200, SWP_MOVE | SWP_SIZE);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(a, FID_CLIENT));
  pump();
  HWND ta = WinWindowFromID(a, FID_TITLEBAR), tbb = WinWindowFromID(b, FID_TITLEBAR);
  uint32_t active = pel(ta, 2, 2), inactive = pel(tbb, 2, 2);
  EXPECT_NE(active, inactive);
  // A click on the other frame's title bar moves the focus and the look.
  click(tbb);
  pump();
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(b, FID_CLIENT));
  EXPECT_EQ(pel(tbb, 2, 2), active);
  EXPECT_EQ(pel(ta, 2, 2), inactive);
  WinDestroyWindow(a);
  WinDestroyWindow(b);
}

// A frame inside another (the list windows in the main window) minimizes to
// an icon at the bottom left of its parent and comes back as it was.
TEST_F(FrameWindowTest, MinimizesToAnIconAndRestores) {
  HWND main_client = 0;
  HWND main = std_window(0x0008CC3F, &main_client, "QUINTARO !");
  WinSetWindowPos(main, HWND_TOP, 0, 0, 800, 600, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  LONG grey = CLR_PALEGRAY;
  WinSetPresParam(main_client, PP_BACKGROUNDCOLORINDEX, sizeof grey, &grey);
  ULONG fcf = 0x5019;
  HWND list_client = 0;
  HWND lf = WinCreateStdWindow(main_client, WS_VISIBLE, &fcf, WC_LISTBOX, const_cast<PSZ>("Smoke Tests"),
                               WS_VISIBLE | LS_HORZSCROLL, 0, 3, &list_client);
  ASSERT_NE(lf, 0u);
  ASSERT_NE(list_client, 0u);
  WinSetWindowPos(lf, HWND_TOP, 40, 200, 200, 142, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  WinSendMsg(list_client, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Login"));
  HWND second = WinCreateStdWindow(main_client, WS_VISIBLE, &fcf, WC_LISTBOX,
                                   const_cast<PSZ>("Clipboard Cases"), WS_VISIBLE, 0, 3, nullptr);
  WinSetWindowPos(second, HWND_TOP, 300, 200, 200, 142, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  pump();

  // The minimize button of the list window.
  HWND mm = WinWindowFromID(lf, FID_MINMAX);
  ASSERT_NE(mm, 0u);
  click(mm);
  pump();
  EXPECT_TRUE(WinQueryWindowULong(lf, QWL_STYLE) & WS_MINIMIZED);
  SWP s{};
  WinQueryWindowPos(lf, &s);
  EXPECT_EQ(s.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXMINIMIZED));
  EXPECT_EQ(s.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYMINIMIZED));
  EXPECT_LT(s.x, 100);
  EXPECT_LT(s.y, 100);
  EXPECT_FALSE(WinIsWindowVisible(list_client));
  EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(lf, FID_TITLEBAR)));
  // A second one goes beside the first, not on it.
  WinSetWindowPos(second, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  SWP s2{};
  WinQueryWindowPos(second, &s2);
  EXPECT_GE(s2.x, s.x + s.cx);
  picture("minimized_frame.png");

  // A double click on the icon restores it.
  move_to(lf, 30, 40);
  button(true);
  button(false);
  button(true);
  button(false);
  pump();
  EXPECT_FALSE(WinQueryWindowULong(lf, QWL_STYLE) & WS_MINIMIZED);
  WinQueryWindowPos(lf, &s);
  EXPECT_EQ(s.x, 40);
  EXPECT_EQ(s.y, 200);
  EXPECT_EQ(s.cx, 200);
  EXPECT_EQ(s.cy, 142);
  EXPECT_TRUE(WinIsWindowVisible(list_client));
  EXPECT_TRUE(WinIsWindowVisible(WinWindowFromID(lf, FID_TITLEBAR)));
  // The client is laid out again inside the restored frame.
  SWP cl{};
  WinQueryWindowPos(list_client, &cl);
  EXPECT_GT(cl.cx, 150);
  WinDestroyWindow(main);
}

TEST_F(FrameWindowTest, SystemCommandsMinimizeMaximizeRestoreClose) {
  HWND client = 0;
  HWND f = std_window(FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, &client);
  WinSetWindowPos(f, HWND_TOP, 50, 50, 300, 200, SWP_MOVE | SWP_SIZE);
  WinSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_MAXIMIZE), 0);
  SWP s{};
  WinQueryWindowPos(f, &s);
  EXPECT_EQ(s.cx, kCx);
  EXPECT_EQ(s.cy, kCy);
  WinSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), 0);
  WinQueryWindowPos(f, &s);
  EXPECT_EQ(s.cx, 300);
  EXPECT_EQ(s.x, 50);
  // Close reaches the client as WM_CLOSE.
  WinSendMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
  EXPECT_EQ(of(WM_CLOSE).size(), 1u);
  EXPECT_EQ(of(WM_CLOSE)[0].hwnd, client);
  // The system menu offers the same by keyboard: Alt+Space-like entry.
  WinDestroyWindow(f);
}

TEST_F(FrameWindowTest, PointerMovesByTheTitleBarAndSizesByTheBorder) {
  HWND client = 0;
  HWND f = std_window(FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINMAX, &client);
  WinSetWindowPos(f, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_ACTIVATE);
  pump();
  HWND tb = WinWindowFromID(f, FID_TITLEBAR);
  move_to(tb, 20, 5);
  button(true);
  POINTL p = to_screen(tb, 20, 5);
  HeadlessInjectPointer(p.x + 50, p.y - 30);
  pump();
  button(false);
  SWP s{};
  WinQueryWindowPos(f, &s);
  EXPECT_EQ(s.x, 150);
  EXPECT_EQ(s.y, 70);
  EXPECT_EQ(s.cx, 300);
  // The right border: wider.
  move_to(f, s.cx - 2, s.cy / 2);
  button(true);
  p = to_screen(f, s.cx - 2, s.cy / 2);
  HeadlessInjectPointer(p.x + 40, p.y);
  pump();
  button(false);
  WinQueryWindowPos(f, &s);
  EXPECT_EQ(s.cx, 340);
  EXPECT_EQ(s.x, 150);
  // The client follows the frame.
  SWP cl{};
  WinQueryWindowPos(client, &cl);
  EXPECT_EQ(cl.cx, 340 - 2 * cl.x);
  WinDestroyWindow(f);
}

// A press on the title bar moves the frame only by what the pointer moves
// while the button is down, counted from the press. The steps of each case
// are injected without dispatching until the case says so, as a program
// that is busy takes them; then the pointer goes elsewhere and clicks there.
TEST_F(FrameWindowTest, TitleBarMovesOnlyByADragFromThePress) {
  struct Step {
    enum { kPress, kRelease, kMove, kPump } what;
    LONG dx = 0, dy = 0;  // kMove: to the press point plus this
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    LONG moved_x, moved_y;
  };
  const Case cases[] = {
      {"a click, each half taken at once",
       {{Step::kPress}, {Step::kPump}, {Step::kRelease}, {Step::kPump}},
       0,
       0},
      {"a short click, both halves taken together", {{Step::kPress}, {Step::kRelease}, {Step::kPump}}, 0, 0},
      {"a press, a move off the bar and a release, taken together",
       {{Step::kPress}, {Step::kMove, 60, -80}, {Step::kRelease}, {Step::kPump}},
       0,
       0},
      {"a drag",
       {{Step::kPress}, {Step::kPump}, {Step::kMove, 50, -30}, {Step::kPump}, {Step::kRelease}},
       50,
       -30},
      {"a drag whose first move came in before the press was taken",
       {{Step::kPress},
        {Step::kMove, 10, -5},
        {Step::kPump},
        {Step::kMove, 30, -20},
        {Step::kPump},
        {Step::kRelease},
        {Step::kPump}},
       30,
       -20},
  };
  HWND client = 0;
  HWND f = std_window(FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINMAX, &client);
  HWND tb = WinWindowFromID(f, FID_TITLEBAR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinSetWindowPos(f, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_ACTIVATE);
    pump();
    move_to(tb, 20, 5);
    const POINTL from = to_screen(tb, 20, 5);
    for (const Step& s : c.steps) {
      if (s.what == Step::kPress) HeadlessInjectButton(1, TRUE);
      if (s.what == Step::kRelease) HeadlessInjectButton(1, FALSE);
      if (s.what == Step::kMove) HeadlessInjectPointer(from.x + s.dx, from.y + s.dy);
      if (s.what == Step::kPump) pump();
    }
    pump();
    HeadlessAdvanceClock(1000);
    SWP w{};
    WinQueryWindowPos(f, &w);
    EXPECT_EQ(w.x, 100 + c.moved_x);
    EXPECT_EQ(w.y, 100 + c.moved_y);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the pointer is free again";
    // The next click elsewhere, far off, moves nothing.
    click(client, 250, 20);
    SWP after{};
    WinQueryWindowPos(f, &after);
    EXPECT_EQ(after.x, w.x);
    EXPECT_EQ(after.y, w.y);
  }
  WinDestroyWindow(f);
}

TEST_F(FrameWindowTest, BadArgumentsGiveNoWindow) {
  ULONG fcf = FCF_TITLEBAR;
  EXPECT_EQ(WinCreateStdWindow(0, 0, &fcf, const_cast<PSZ>("ftclient"), nullptr, 0, 0, 0, nullptr), 0u);
  EXPECT_EQ(WinCreateStdWindow(0x12345678, 0, &fcf, nullptr, nullptr, 0, 0, 0, nullptr), 0u);
  HWND c = 1;
  // An unknown client class leaves nothing behind.
  EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, const_cast<PSZ>("no-such-class"), nullptr, 0, 0, 0, &c),
            0u);
  EXPECT_EQ(c, 0u);
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  int n = 0;
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) n += WinIsWindow(hab, h) ? 1 : 0;
  WinEndEnumWindows(e);
  EXPECT_EQ(n, 0);
  // Without a client class: a frame alone.
  HWND f = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, nullptr, nullptr, 0, 0, 0, &c);
  EXPECT_NE(f, 0u);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(WinLoadMenu(f, 0, 4321), 0u);    // no such menu
  EXPECT_EQ(WinLoadMenu(0x1234, 0, 1), 0u);  // no frame
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 4321), 0u);
  EXPECT_FALSE(WinUpdateFrame(0));
  HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, 1);
  EXPECT_NE(icon, 0u);
  WinDestroyPointer(icon);
  WinDestroyWindow(f);
}

}  // namespace
}  // namespace frametest
