// Enabling and checking menu items, in a menu bar and its pull-downs.
#include <gtest/gtest.h>

#include "klvutils.h"
#include "pl_frame.h"
#include "pl_win.h"

namespace {

PSZ sz(const char* s) { return const_cast<PSZ>(s); }

class MenuItems : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUINTARO_BACKEND", "headless", 1);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, sz("Menus"), 0, 0, 0, nullptr);
    ASSERT_NE(frame_, 0u);
    // File (5000) with Open (5001) and Run (5002, in a pull-down of its
    // own: Once 5033), and Options (5100) on the bar.
    bar_ = menu(frame_, MS_ACTIONBAR, FID_MENU);
    const HWND file = menu(frame_, 0, 0);
    const HWND run = menu(frame_, 0, 0);
    item(run, 5033, "Once");
    item(file, 5001, "Open");
    item(file, 5002, "Run", run);
    item(bar_, 5000, "File", file);
    item(bar_, 5100, "Options");
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
  }
  HWND menu(HWND owner, ULONG style, USHORT id) {
    const HWND m =
        WinCreateWindow(frame_, WC_MENU, sz(""), style, 0, 0, 0, 0, owner, HWND_TOP, id, nullptr, nullptr);
    EXPECT_NE(m, 0u);
    return m;
  }
  void item(HWND menu, USHORT id, const char* text, HWND sub = 0) {
    MENUITEM mi{MIT_END, USHORT(MIS_TEXT | (sub ? MIS_SUBMENU : 0)), 0, id, sub, 0};
    ASSERT_NE(SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text)))), MIT_ERROR);
  }
  USHORT attributes(USHORT id) {
    return SHORT1FROMMR(WinSendMsg(bar_, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(0xFFFF)));
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0, bar_ = 0;
};

TEST_F(MenuItems, SetOneAttributeOfAnItemAtAnyDepth) {
  using Setter = BOOL (*)(HWND, USHORT, BOOL);
  const struct {
    Setter set;
    BOOL on;
    USHORT id;
    USHORT want;  // the item's attributes after the call
  } steps[] = {
      {UTL_ENABLEMENUITEM, FALSE, 5100, MIA_DISABLED},
      {UTL_ENABLEMENUITEM, FALSE, 5001, MIA_DISABLED},
      {UTL_ENABLEMENUITEM, FALSE, 5033, MIA_DISABLED},  // two levels down
      {UTL_CHECKMENUITEM, TRUE, 5033, MIA_DISABLED | MIA_CHECKED},
      {UTL_ENABLEMENUITEM, TRUE, 5033, MIA_CHECKED},  // checking is left as it was
      {UTL_ENABLEMENUITEM, TRUE, 5033, MIA_CHECKED},
      {UTL_CHECKMENUITEM, FALSE, 5033, 0},
      {UTL_CHECKMENUITEM, TRUE, 5000, MIA_CHECKED},
      {UTL_ENABLEMENUITEM, TRUE, 5100, 0},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(s.set(bar_, s.id, s.on)) << s.id;
    EXPECT_EQ(attributes(s.id) & (MIA_DISABLED | MIA_CHECKED), s.want) << s.id;
  }
  EXPECT_EQ(attributes(5001) & MIA_DISABLED, MIA_DISABLED) << "other items keep theirs";
  EXPECT_FALSE(WinSendMsg(bar_, MM_ISITEMVALID, MPFROM2SHORT(5001, TRUE), 0))
      << "a disabled item cannot be chosen";
}

TEST_F(MenuItems, NoSuchItemOrMenuGivesFalse) {
  EXPECT_FALSE(UTL_ENABLEMENUITEM(bar_, 4999, TRUE));
  EXPECT_FALSE(UTL_CHECKMENUITEM(bar_, 4999, TRUE));
  EXPECT_FALSE(UTL_ENABLEMENUITEM(0, 5001, TRUE));
  EXPECT_FALSE(UTL_CHECKMENUITEM(0x7FFF1234, 5001, FALSE));
}

}  // namespace
