// The list window, driven through its exports and as a user drives it:
// clicks, double clicks, arrow keys, Enter and resizing on the headless
// desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "klvutils.h"
#include "pl_ctl.h"
#include "pl_dos.h"
#include "pl_frame.h"
#include "pl_gpi.h"
#include "pl_headless.h"
#include "pl_win.h"

namespace {

struct Msg {
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
  bool operator==(const Msg& o) const {
    return hwnd == o.hwnd && msg == o.msg && mp1 == o.mp1 && mp2 == o.mp2;
  }
};
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{0x" << std::hex << m.msg << " mp1 0x" << m.mp1 << " mp2 0x" << m.mp2 << std::dec << "}";
}

// What the list window's parent was told.
std::vector<Msg>& told() {
  static std::vector<Msg> v;
  return v;
}

MRESULT OwnerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == LSTN_SELECT || msg == LSTN_ENTER) {
    told().push_back({hwnd, msg, mp1, mp2});
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// What the list box received (WM_SIZE and WM_PAINT), through a subclass.
std::vector<Msg>& seenByList() {
  static std::vector<Msg> v;
  return v;
}
PFNWP gListProc = nullptr;
MRESULT WatchListProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_SIZE || msg == WM_PAINT) seenByList().push_back({hwnd, msg, mp1, mp2});
  return gListProc(hwnd, msg, mp1, mp2);
}

PSZ sz(const char* s) { return const_cast<PSZ>(s); }

class ListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUINTARO_BACKEND", "headless", 1);
    told().clear();
    seenByList().clear();
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    // Clicks are double clicks only when the test says so.
    HeadlessSetVirtualClock(TRUE);
    ASSERT_TRUE(WinRegisterClass(hab_, sz("owner"), OwnerProc, 0, 0));
    parent_ = WinCreateWindow(HWND_DESKTOP, sz("owner"), sz("QUINTARO"), WS_VISIBLE, 0, 0, 800, 600, 0,
                              HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(parent_, 0u);
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
    HeadlessSetVirtualClock(FALSE);
  }
  HWND create(BOOL multiple = TRUE, SHORT x = 40, SHORT y = 100, SHORT cx = 200, SHORT cy = 142) {
    const HWND list = LST_CREATE(parent_, sz("Groups"), x, y, cx, cy, 3, multiple);
    EXPECT_NE(list, 0u);
    pump();
    return list;
  }
  void fill(HWND list, const std::vector<std::string>& items) {
    for (const auto& t : items) ASSERT_GE(LST_INSERT(list, LIT_END, sz(t.c_str())), 0) << t;
    pump();
  }
  void pump() {
    QMSG q;
    while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
  }
  // The screen point in the middle of item i's line.
  POINTL itemPoint(HWND list, SHORT i) {
    RECTL r;
    WinQueryWindowRect(list, &r);
    const LONG h = LONG(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMHEIGHT, 0, 0)));
    POINTL p{r.xRight / 3, r.yTop - 2 - i * h - h / 2};  // below the list box's 2-pel border
    WinMapWindowPoints(list, HWND_DESKTOP, &p, 1);
    return p;
  }
  void click(POINTL p, int times = 1) {
    HeadlessAdvanceClock(2000);  // a new click, never the second of a double click
    HeadlessInjectPointer(p.x, p.y);
    for (int i = 0; i < times; ++i) {
      HeadlessInjectButton(1, TRUE);
      HeadlessInjectButton(1, FALSE);
    }
    pump();
  }
  void key(USHORT scan) {
    HeadlessInjectKey(scan, TRUE);
    HeadlessInjectKey(scan, FALSE);
    pump();
  }
  std::vector<Msg> take() {
    auto v = told();
    told().clear();
    return v;
  }
  Msg select(SHORT first) const { return {parent_, LSTN_SELECT, MPFROMSHORT(first), 0}; }
  Msg enter() const { return {parent_, LSTN_ENTER, 0, 0}; }
  std::string clipboardText() {
    std::string s;
    EXPECT_TRUE(WinOpenClipbrd(hab_));
    const ULONG sel = WinQueryClipbrdData(hab_, CF_TEXT);
    if (sel) s = static_cast<const char*>(MAKEP(SEL(sel), 0));
    WinCloseClipbrd(hab_);
    return s;
  }
  void setClipboard(const char* text) {
    SEL sel = 0;
    ASSERT_EQ(DosAllocSeg(0, &sel, SEG_GIVEABLE), 0);
    std::strcpy(static_cast<char*>(MAKEP(sel, 0)), text);
    ASSERT_TRUE(WinOpenClipbrd(hab_));
    WinEmptyClipbrd(hab_);
    ASSERT_TRUE(WinSetClipbrdData(hab_, sel, CF_TEXT, CFI_SELECTOR));
    WinCloseClipbrd(hab_);
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND parent_ = 0;
};

TEST_F(ListWindow, IsAFrameWhoseClientIsAListBoxOwnedByTheFrame) {
  const struct {
    BOOL multiple;
    ULONG style;
  } cases[] = {{TRUE, LS_HORZSCROLL | LS_MULTIPLESEL | LS_EXTENDEDSEL}, {FALSE, LS_HORZSCROLL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.multiple ? "multiple selection" : "single selection");
    const HWND list = create(c.multiple, 40, 100, 200, 142);
    const HWND frame = WinQueryWindow(list, QW_PARENT);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), parent_);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), list);
    EXPECT_EQ(WinQueryWindow(list, QW_OWNER), frame);
    char cls[8] = "";
    WinQueryClassName(frame, sizeof cls, cls);
    EXPECT_STREQ(cls, "#1");
    WinQueryClassName(list, sizeof cls, cls);
    EXPECT_STREQ(cls, "#7");
    EXPECT_EQ(
        WinQueryWindowULong(list, QWL_STYLE) & (LS_HORZSCROLL | LS_MULTIPLESEL | LS_EXTENDEDSEL | WS_VISIBLE),
        c.style | WS_VISIBLE);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 40);
    EXPECT_EQ(swp.y, 100);
    EXPECT_EQ(swp.cx, 200);
    EXPECT_EQ(swp.cy, 142);
    EXPECT_TRUE(WinIsWindowVisible(frame));
    EXPECT_TRUE(WinIsWindowVisible(list));
    char title[16] = "";
    WinQueryWindowText(frame, sizeof title, title);
    EXPECT_STREQ(title, "Groups");
    for (USHORT id : {FID_TITLEBAR, FID_MINMAX}) EXPECT_NE(WinWindowFromID(frame, id), 0u) << std::hex << id;

    // Lines as high as the list box's font, plus 2.
    const HPS hps = WinGetPS(list);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    EXPECT_EQ(LONG(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMHEIGHT, 0, 0))), fm.lMaxBaselineExt + 2);

    EXPECT_TRUE(LST_DESTROY(list));
    EXPECT_FALSE(WinIsWindow(hab_, frame)) << "the frame goes with the list box";
    EXPECT_FALSE(WinIsWindow(hab_, list));
  }
}

TEST_F(ListWindow, ItemsTextsAndDataThroughTheWrappers) {
  const HWND list = create();
  EXPECT_EQ(LST_SIZE(list), 0);
  EXPECT_EQ(LST_INSERT(list, LIT_END, sz("Save")), 0);
  EXPECT_EQ(LST_INSERT(list, LIT_SORTASCENDING, sz("Login")), 0);
  EXPECT_EQ(LST_INSERT(list, 1, sz("Edit")), 1);
  EXPECT_EQ(LST_SIZE(list), 3);
  char buf[16];
  EXPECT_EQ(LST_FINDTEXT(list, 2, sizeof buf, buf), 4);
  EXPECT_STREQ(buf, "Save");
  EXPECT_EQ(LST_FINDTEXT(list, 0, 4, buf), 3) << "cut to the buffer";
  EXPECT_STREQ(buf, "Log");
  EXPECT_TRUE(LST_SETTEXT(list, 1, sz("Edit case")));
  EXPECT_EQ(LST_FINDTEXT(list, 1, sizeof buf, buf), 9);

  // Tag and list data hold pointers.
  int record = 0;
  const LSTDATA p = reinterpret_cast<LSTDATA>(&record);
  EXPECT_TRUE(LST_SETTAGDATA(list, 1, p));
  EXPECT_EQ(LST_GETTAGDATA(list, 1), p);
  EXPECT_EQ(LST_GETTAGDATA(list, 0), 0u);
  EXPECT_TRUE(LST_SETLISTDATA(list, LSTDATA(20)));
  EXPECT_EQ(LST_GETLISTDATA(list), LSTDATA(20));
  EXPECT_TRUE(LST_SETLISTDATA(list, p));
  EXPECT_EQ(LST_GETLISTDATA(list), p);

  EXPECT_EQ(LST_DELETE(list, 0), 2) << "items left";
  EXPECT_EQ(LST_GETTAGDATA(list, 0), p) << "the tag data moves with its item";
}

TEST_F(ListWindow, FindMatchesTheWholeTextCaseSensitively) {
  const HWND list = create();
  fill(list, {"Login", "Save", "Logout", "login screen", "Save"});
  const struct {
    SHORT start;
    const char* text;
    SHORT want;
  } cases[] = {
      {LIT_FIRST, "Login", 0},      {LIT_FIRST, "login", LIT_NONE},
      {LIT_FIRST, "Log", LIT_NONE}, {LIT_FIRST, "LOGIN", LIT_NONE},
      {LIT_FIRST, "Logout", 2},     {LIT_FIRST, "login screen", 3},
      {LIT_FIRST, "Save", 1},       {1, "Save", 4},
      {LIT_FIRST, "", LIT_NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LST_FIND(list, c.start, sz(c.text)), c.want) << c.text << " from " << c.start;
}

TEST_F(ListWindow, SelectionQueries) {
  const HWND list = create(TRUE);
  fill(list, {"a", "b", "c", "d"});
  char buf[8] = "junk";
  EXPECT_EQ(LST_GETITEMSELECTED(list, sizeof buf, buf), LIT_NONE);
  EXPECT_STREQ(buf, "") << "no selection leaves an empty string";
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), LIT_NONE);
  EXPECT_TRUE(LST_SELECTITEM(list, 1, TRUE));
  EXPECT_TRUE(LST_SELECTITEM(list, 3, TRUE));
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), 1);
  EXPECT_EQ(LST_GETSELECTION(list, 1), 3);
  EXPECT_EQ(LST_GETSELECTION(list, 3), LIT_NONE);
  EXPECT_EQ(LST_GETITEMSELECTED(list, sizeof buf, buf), 1);
  EXPECT_STREQ(buf, "b");
  EXPECT_TRUE(LST_SELECTITEM(list, 1, FALSE));
  EXPECT_EQ(LST_GETITEMSELECTED(list, sizeof buf, buf), 3);
  EXPECT_STREQ(buf, "d");
}

TEST_F(ListWindow, AHandleThatIsNoWindowGetsTheErrorAnswers) {
  const HWND list = create();
  ASSERT_TRUE(LST_DESTROY(list));
  char buf[8] = "junk";
  for (HWND bad : {list, HWND(0), HWND(0x7FFF1234)}) {
    EXPECT_EQ(LST_INSERT(bad, LIT_END, sz("x")), LIT_ERROR);
    EXPECT_EQ(LST_DELETE(bad, 0), LIT_ERROR);
    EXPECT_EQ(LST_FIND(bad, LIT_FIRST, sz("x")), LIT_ERROR);
    EXPECT_EQ(LST_FINDTEXT(bad, 0, sizeof buf, buf), 0);
    EXPECT_EQ(LST_SIZE(bad), 0);
    EXPECT_FALSE(LST_SETTAGDATA(bad, 0, 1));
    EXPECT_EQ(LST_GETTAGDATA(bad, 0), 0u);
    EXPECT_FALSE(LST_SETLISTDATA(bad, 1));
    EXPECT_EQ(LST_GETLISTDATA(bad), 0u);
    EXPECT_EQ(LST_GETSELECTION(bad, LIT_FIRST), LIT_NONE);
    std::strcpy(buf, "junk");
    EXPECT_EQ(LST_GETITEMSELECTED(bad, sizeof buf, buf), LIT_NONE);
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(LST_SELECTITEM(bad, 0, TRUE));
    EXPECT_FALSE(LST_SETTEXT(bad, 0, sz("x")));
    EXPECT_FALSE(LST_DESTROY(bad));
    EXPECT_TRUE(LST_COPYLISTTOCLIPBOARD(bad)) << "no items: nothing to copy";
  }
}

TEST_F(ListWindow, AFailedCreationLeavesLaterListWindowsWorking) {
  EXPECT_EQ(LST_CREATE(0x7FFF1234, sz("x"), 0, 0, 100, 100, 3, TRUE), 0u);
  const HWND list = create();
  fill(list, {"Login", "Save"});
  click(itemPoint(list, 1));
  EXPECT_EQ(take(), (std::vector<Msg>{select(LIT_NONE), select(1)}));
}

// ---- what the user does ----------------------------------------------------------

TEST_F(ListWindow, AClickSelectsAndTellsTheParent) {
  const HWND list = create(FALSE);
  fill(list, {"Login", "Save", "Quit"});
  take();
  click(itemPoint(list, 1));
  // The focus arrives first (nothing selected yet), then the selection.
  EXPECT_EQ(take(), (std::vector<Msg>{select(LIT_NONE), select(1)}));
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), 1);
  click(itemPoint(list, 2));
  EXPECT_EQ(take(), (std::vector<Msg>{select(2)}));
}

// The program's group and case lists: a click selects one item, Ctrl+click
// adds or takes away one, Shift+click a run; no plain click toggles.
TEST_F(ListWindow, AMultipleSelectionListWindowClicksAsDesktopListsDo) {
  const HWND list = create(TRUE);
  fill(list, {"Login", "Save", "Print", "Quit"});
  auto selected = [&] {
    std::vector<SHORT> v;
    for (SHORT i = LIT_FIRST; (i = LST_GETSELECTION(list, i)) != LIT_NONE;) v.push_back(i);
    return v;
  };
  auto click_with = [&](USHORT scan, SHORT i) {
    if (scan) HeadlessInjectKey(scan, TRUE);
    click(itemPoint(list, i));
    if (scan) HeadlessInjectKey(scan, FALSE);
    pump();
  };
  struct Step {
    USHORT held;  // 0, SC_LCTRL or SC_LSHIFT
    SHORT item;
    std::vector<SHORT> selected;
  };
  const Step steps[] = {
      {0, 0, {0}},           {SC_LCTRL, 2, {0, 2}}, {0, 2, {2}},       {SC_LSHIFT, 0, {0, 1, 2}},
      {SC_LCTRL, 1, {0, 2}}, {0, 3, {3}},           {SC_LCTRL, 3, {}},
  };
  for (const Step& s : steps) {
    click_with(s.held, s.item);
    EXPECT_EQ(selected(), s.selected) << "item " << s.item << " held 0x" << std::hex << s.held;
  }
}

TEST_F(ListWindow, ArrowKeysSelectAndTellTheParent) {
  const HWND list = create(FALSE);
  fill(list, {"Login", "Save", "Quit"});
  click(itemPoint(list, 0));
  take();
  key(SC_DOWN);
  EXPECT_EQ(take(), (std::vector<Msg>{select(1)}));
  key(SC_DOWN);
  EXPECT_EQ(take(), (std::vector<Msg>{select(2)}));
  key(SC_UP);
  EXPECT_EQ(take(), (std::vector<Msg>{select(1)}));
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), 1);
}

TEST_F(ListWindow, FocusAloneTellsTheParent) {
  const HWND list = create(FALSE);
  fill(list, {"Login"});
  ASSERT_TRUE(LST_SELECTITEM(list, 0, TRUE));
  take();
  WinSetFocus(HWND_DESKTOP, parent_);
  pump();
  EXPECT_EQ(take(), (std::vector<Msg>{})) << "losing the focus tells nothing";
  WinSetFocus(HWND_DESKTOP, list);
  pump();
  EXPECT_EQ(take(), (std::vector<Msg>{select(0)}));
}

TEST_F(ListWindow, DoubleClickAndEnterTellTheParent) {
  const HWND list = create(TRUE);
  fill(list, {"Login", "Save", "Quit"});
  click(itemPoint(list, 2), 2);
  const auto afterDouble = take();
  ASSERT_FALSE(afterDouble.empty());
  EXPECT_EQ(afterDouble.back(), enter());
  EXPECT_EQ(std::count(afterDouble.begin(), afterDouble.end(), enter()), 1);
  key(SC_NEWLINE);
  EXPECT_EQ(take(), (std::vector<Msg>{enter()}));
  // A double click below the last item is on no item.
  RECTL r;
  WinQueryWindowRect(list, &r);
  POINTL below{r.xRight / 3, 25};
  WinMapWindowPoints(list, HWND_DESKTOP, &below, 1);
  click(below, 2);
  const auto none = take();
  EXPECT_EQ(std::count(none.begin(), none.end(), enter()), 0);
}

TEST_F(ListWindow, AResizeReachesTheListBoxBeforeTheFrameLaysOut) {
  const HWND list = create(TRUE, 40, 100, 200, 142);
  fill(list, {"Login", "Save"});
  const HWND frame = WinQueryWindow(list, QW_PARENT);
  gListProc = WinSubclassWindow(list, WatchListProc);
  ASSERT_NE(gListProc, nullptr);
  seenByList().clear();

  // The user drags the frame's bottom right corner 60 pels right, 40 down.
  SWP before;
  WinQueryWindowPos(frame, &before);
  HeadlessInjectPointer(before.x + before.cx - 2, before.y + 1);
  HeadlessInjectButton(1, TRUE);
  pump();
  HeadlessInjectPointer(before.x + before.cx - 2 + 60, before.y + 1 - 40);
  pump();
  HeadlessInjectButton(1, FALSE);
  pump();
  SWP after;
  WinQueryWindowPos(frame, &after);
  ASSERT_EQ(after.cx, before.cx + 60) << "the drag sized the frame";
  ASSERT_EQ(after.cy, before.cy + 40);

  // The list box sees the frame's own WM_SIZE (the frame's sizes) and paints
  // before the frame's layout sizes it to the client area.
  const auto& seen = seenByList();
  size_t frameSize = seen.size();
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i].msg == WM_SIZE && seen[i].mp2 == MPFROM2SHORT(after.cx, after.cy)) {
      frameSize = i;
      break;
    }
  ASSERT_LT(frameSize, seen.size()) << "the list box never saw the frame's size";
  SWP client;
  WinQueryWindowPos(list, &client);
  EXPECT_LT(client.cx, after.cx);
  ASSERT_GT(seen.size(), frameSize + 2);
  EXPECT_EQ(seen[frameSize + 1].msg, WM_PAINT) << "repainted at once";
  size_t layout = frameSize + 2;
  while (layout < seen.size() && seen[layout].msg != WM_SIZE) ++layout;
  ASSERT_LT(layout, seen.size());
  EXPECT_EQ(seen[layout].mp2, MPFROM2SHORT(client.cx, client.cy)) << "then the layout";
  WinSubclassWindow(list, gListProc);
}

// ---- the clipboard ------------------------------------------------------------------

TEST_F(ListWindow, CopiesEveryItemWithALineFeedAndANul) {
  const HWND list = create();
  fill(list, {"Login", "Save"});
  ASSERT_TRUE(LST_COPYLISTTOCLIPBOARD(list));
  EXPECT_EQ(clipboardText(), "Login\nSave\n");
  // The bytes themselves: texts, 0x0A after each, then 0x00.
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  const ULONG sel = WinQueryClipbrdData(hab_, CF_TEXT);
  ASSERT_NE(sel, 0u);
  const char want[] = {'L', 'o', 'g', 'i', 'n', 0x0A, 'S', 'a', 'v', 'e', 0x0A, 0x00};
  EXPECT_EQ(std::memcmp(MAKEP(SEL(sel), 0), want, sizeof want), 0);
  WinCloseClipbrd(hab_);
}

TEST_F(ListWindow, AnEmptyListLeavesTheClipboardAlone) {
  setClipboard("kept");
  const HWND list = create();
  EXPECT_TRUE(LST_COPYLISTTOCLIPBOARD(list));
  EXPECT_EQ(clipboardText(), "kept");
}

TEST_F(ListWindow, LongItemsAndLongListsAreCutNeverOverflowing) {
  const HWND list = create();
  const std::string longItem(300, 'x');
  fill(list, {"first", longItem, "last"});
  ASSERT_TRUE(LST_COPYLISTTOCLIPBOARD(list));
  EXPECT_EQ(clipboardText(), "first\n" + std::string(255, 'x') + "\nlast\n");

  // 300 items of 255 characters: 256 bytes a line, so 255 whole lines
  // (65,280 bytes) fit before the NUL; the rest is left out.
  WinSendMsg(list, LM_DELETEALL, 0, 0);
  for (int i = 0; i < 300; ++i) {
    std::string t = std::to_string(i);
    t.resize(255, '.');
    ASSERT_GE(LST_INSERT(list, LIT_END, sz(t.c_str())), 0);
  }
  ASSERT_TRUE(LST_COPYLISTTOCLIPBOARD(list));
  const std::string text = clipboardText();
  EXPECT_EQ(text.size(), 255u * 256u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(254 * 256, 4), "254.");
  // Exactly full: 255 lines of 255 characters and one of 254 fill 65,535
  // bytes, and the NUL the last byte of the segment.
  WinSendMsg(list, LM_DELETEALL, 0, 0);
  for (int i = 0; i < 256; ++i) LST_INSERT(list, LIT_END, sz(std::string(i == 255 ? 254 : 255, 'y').c_str()));
  ASSERT_TRUE(LST_COPYLISTTOCLIPBOARD(list));
  EXPECT_EQ(clipboardText().size(), 65535u);
}

// ---- the list box procedure offered to programs ----------------------------------

TEST_F(ListWindow, TheListBoxProcedureLeavesAListBoxWorking) {
  const HWND list = create(FALSE);
  const PFNWP old = WinSubclassWindow(list, LST_WNDPROC);
  ASSERT_NE(old, nullptr);
  fill(list, {"Login", "Save"});
  EXPECT_EQ(LST_SIZE(list), 2);
  click(itemPoint(list, 1));
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), 1);
  const HWND frame = WinQueryWindow(list, QW_PARENT);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  pump();
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  pump();
  EXPECT_TRUE(WinIsWindowVisible(list));
  EXPECT_EQ(LST_GETSELECTION(list, LIT_FIRST), 1);

  // A paint while the frame is minimized hides the list box's frontmost
  // child; the next paint after restoring shows it again.
  const HWND child = WinQueryWindow(list, QW_TOP);
  ASSERT_NE(child, 0u);
  ASSERT_TRUE(WinQueryWindowULong(child, QWL_STYLE) & WS_VISIBLE);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  pump();
  WinSendMsg(list, WM_PAINT, 0, 0);
  EXPECT_FALSE(WinQueryWindowULong(child, QWL_STYLE) & WS_VISIBLE);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  pump();
  WinSendMsg(list, WM_PAINT, 0, 0);
  EXPECT_TRUE(WinQueryWindowULong(child, QWL_STYLE) & WS_VISIBLE);
  // The pointer it paints is the library's own.
  const HPOINTER ptr = WinLoadPointer(HWND_DESKTOP, UTL_GETMODHANDLE(), LST_IDPOINTER);
  EXPECT_NE(ptr, 0u);
  WinDestroyPointer(ptr);
  WinSubclassWindow(list, old);
}

}  // namespace
