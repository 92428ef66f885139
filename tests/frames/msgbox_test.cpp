// Message boxes: the button pressed comes back, by keyboard and pointer;
// Enter, Esc and the default button; the window id given; owner and system
// modality; a picture.
#include "frames_fixture.h"

namespace frametest {
namespace {

class MsgBoxTest : public FrameTest {
 protected:
  USHORT show(USHORT style, std::function<void(HWND)> drive, HWND owner = 0, USHORT id = 77,
              const char* text = "Do you want to save your changes ?",
              const char* caption = "Quit QUINTARO") {
    drive_ = std::move(drive);
    PlTestOnActivate(
        id,
        [](HWND box, USHORT, PVOID self) {
          auto* t = static_cast<MsgBoxTest*>(self);
          auto d = std::move(t->drive_);
          t->drive_ = nullptr;
          if (d) d(box);
        },
        this);
    return WinMessageBox(HWND_DESKTOP, owner, const_cast<PSZ>(text), const_cast<PSZ>(caption), id, style);
  }
  std::function<void(HWND)> drive_;
};

TEST_F(MsgBoxTest, ReturnsTheButtonPressed) {
  struct Case {
    const char* what;
    USHORT style;
    std::vector<std::pair<bool, USHORT>> keys;  // (with Shift, scan)
    USHORT expect;
  };
  const Case kCases[] = {
      {"Yes by its letter", MB_YESNO | MB_MOVEABLE, {{false, scan_of('y')}}, MBID_YES},
      {"No by its letter", MB_YESNO | MB_MOVEABLE, {{false, scan_of('n')}}, MBID_NO},
      {"Enter: the first button", MB_YESNO, {{false, SC_NEWLINE}}, MBID_YES},
      {"Enter: the second as default", MB_YESNO | MB_DEFBUTTON2, {{false, SC_NEWLINE}}, MBID_NO},
      {"Esc: Cancel", MB_OKCANCEL, {{false, SC_ESCAPE}}, MBID_CANCEL},
      {"Esc: the only button", MB_OK, {{false, SC_ESCAPE}}, MBID_OK},
      {"Esc does nothing without Cancel", MB_YESNO, {{false, SC_ESCAPE}, {false, scan_of('n')}}, MBID_NO},
      {"Tab to the third",
       MB_ABORTRETRYIGNORE,
       {{false, SC_TAB}, {false, SC_TAB}, {false, SC_NEWLINE}},
       MBID_IGNORE},
      {"Shift+Tab back round", MB_YESNOCANCEL, {{true, SC_TAB}, {false, SC_NEWLINE}}, MBID_CANCEL},
      {"Enter and Cancel", MB_ENTERCANCEL, {{false, SC_NEWLINE}}, MBID_ENTER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    USHORT r = show(c.style, [&](HWND) {
      for (auto [shift, scan] : c.keys) {
        if (shift)
          with(SC_LSHIFT, scan);
        else
          press(scan);
      }
    });
    EXPECT_EQ(r, c.expect);
  }
}

TEST_F(MsgBoxTest, PointerPressesAButtonAndTheBoxKnowsItsId) {
  HWND client = 0;
  HWND owner = std_window(FCF_TITLEBAR | FCF_SIZEBORDER, &client, "Owner");
  WinSetWindowPos(owner, HWND_TOP, 50, 50, 600, 400, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
  HWND other = std_window(FCF_TITLEBAR, nullptr, "Other");
  WinSetWindowPos(other, HWND_TOP, 0, 0, 100, 80, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  WinSetFocus(HWND_DESKTOP, client);
  pump();
  HWND seen = 0;
  USHORT r = show(
      MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE,
      [&](HWND box) {
        seen = box;
        EXPECT_EQ(text_of(box), "Quit QUINTARO");
        EXPECT_EQ(WinQueryWindowUShort(box, QWS_ID), 77);
        EXPECT_FALSE(WinIsWindowEnabled(owner));
        EXPECT_TRUE(WinIsWindowEnabled(other));  // application modal only
        // It sits over its owner.
        RECTL b = screen_rect(box), o = screen_rect(owner);
        EXPECT_GE(b.xLeft, o.xLeft);
        EXPECT_LE(b.xRight, o.xRight);
        picture("message_box.png");
        HWND no = WinWindowFromID(box, MBID_NO);
        ASSERT_NE(no, 0u);
        click(no);
      },
      client);
  EXPECT_NE(seen, 0u);
  EXPECT_EQ(r, MBID_NO);
  EXPECT_FALSE(WinIsWindow(hab, seen));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
  // System modal: every other window of the program waits.
  r = show(
      MB_OK | MB_SYSTEMMODAL,
      [&](HWND) {
        EXPECT_FALSE(WinIsWindowEnabled(owner));
        EXPECT_FALSE(WinIsWindowEnabled(other));
        press(SC_NEWLINE);
      },
      0, 77, "You can only run one instance of QUINTARO", "QUINTARO Error");
  EXPECT_EQ(r, MBID_OK);
  EXPECT_TRUE(WinIsWindowEnabled(other));
  WinDestroyWindow(owner);
  WinDestroyWindow(other);
}

TEST_F(MsgBoxTest, LongTextBreaksIntoLinesAndBadArgumentsFail) {
  std::string text =
      "The recording file could not be renamed\n Error 5\n"
      "This line is long enough that the box has to break it into several lines so that it stays "
      "narrower than the screen, which a message box must do for any text it is given.";
  USHORT r = show(
      MB_OK | MB_ICONHAND | MB_MOVEABLE,
      [&](HWND box) {
        RECTL b = screen_rect(box);
        EXPECT_LE(b.xRight - b.xLeft, kCx * 7 / 10);
        EXPECT_GE(b.xLeft, 0);
        picture("message_box_error.png");
        press(SC_NEWLINE);
      },
      0, 1, text.c_str(), "Recording File Name Error");
  EXPECT_EQ(r, MBID_OK);
  EXPECT_EQ(WinMessageBox(0x1234, 0, const_cast<PSZ>("x"), nullptr, 1, MB_OK), MBID_ERROR);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0x1234, const_cast<PSZ>("x"), nullptr, 1, MB_OK), MBID_ERROR);
  // A null caption is "Error"; a null text an empty box.
  r = show(
      MB_OK,
      [&](HWND box) {
        EXPECT_EQ(text_of(box), "Error");
        press(SC_ESCAPE);
      },
      0, 5, nullptr, nullptr);
  EXPECT_EQ(r, MBID_OK);
}

TEST_F(MsgBoxTest, QuittingNeitherEndsNorAnswersTheBoxAndQuitsAfterTheAnswer) {
  // Two quits while the question is up (a second Quit, a window manager's
  // close): the box stays until a button answers it.
  // The modal loop itself must meet the quits: a window of the test's takes
  // the next step once they have gone through it.
  HWND client = 0;
  HWND helper = std_window(FCF_TITLEBAR, &client, "Helper");
  bool still_up = false;
  HWND shown = 0;
  sink().hook = [&](HWND, USHORT msg, MPARAM, MPARAM, bool* done) -> MRESULT {
    if (msg != WM_USER + 1) return 0;
    *done = true;
    still_up = WinIsWindow(hab, shown) && WinIsWindowVisible(shown);
    press(scan_of('y'));
    return 0;
  };
  USHORT r = show(MB_YESNO | MB_MOVEABLE, [&](HWND box) {
    shown = box;
    WinPostMsg(0, WM_QUIT, MPFROMSHORT(7), 0);
    WinPostMsg(0, WM_QUIT, MPFROMSHORT(8), 0);
    WinPostMsg(client, WM_USER + 1, 0, 0);
  });
  sink().hook = nullptr;
  WinDestroyWindow(helper);
  EXPECT_TRUE(still_up);
  EXPECT_EQ(r, MBID_YES);
  // The first quit waits in the queue for the caller's loop, once.
  QMSG q{};
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_QUIT);
  EXPECT_EQ(SHORT1FROMMP(q.mp1), 7);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  // Without a quit nothing is left behind.
  r = show(MB_OK, [&](HWND) { press(SC_NEWLINE); });
  EXPECT_EQ(r, MBID_OK);
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

}  // namespace
}  // namespace frametest
