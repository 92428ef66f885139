// Finding a window by the start of its title, on the headless desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "klvutils.h"
#include "pl_win.h"

namespace {

MRESULT PlainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FindChildWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUINTARO_BACKEND", "headless", 1);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, const_cast<PSZ>("plain"), PlainProc, 0, 0));
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
  }
  // Each new window goes in front of its siblings.
  HWND make(HWND parent, const std::string& title) {
    HWND h = WinCreateWindow(parent, const_cast<PSZ>("plain"), const_cast<PSZ>(title.c_str()), WS_VISIBLE, 0,
                             0, 50, 50, 0, HWND_TOP, 0, nullptr, nullptr);
    EXPECT_NE(h, 0u);
    return h;
  }
  HWND find(HWND parent, const std::string& prefix) {
    return UTL_FINDCHILDWINDOW(parent, const_cast<PSZ>(prefix.c_str()));
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(FindChildWindow, FindsTheFrontmostChildWhoseTitleBeginsWithThePrefix) {
  const HWND parent = make(HWND_DESKTOP, "parent");
  const HWND quintaro = make(parent, "QUINTARO 3.00");
  const HWND quiz = make(parent, "QUIZ");    // in front of quintaro
  const HWND other = make(parent, "Other");  // frontmost
  const HWND grandchild = make(quiz, "Deep inside");

  const struct {
    const char* prefix;
    HWND want;
  } cases[] = {
      {"QUIN", quintaro}, {"QUINTARO 3.00", quintaro},
      {"QUI", quiz},      {"Q", quiz},
      {"", other},        {"Other", other},
      {"quin", 0},        {"QUINTARO 3.000", 0},
      {"Deep", 0},        {"UIN", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(find(parent, c.prefix), c.want) << '"' << c.prefix << '"';
  EXPECT_EQ(find(quiz, "Deep"), grandchild);
  EXPECT_EQ(UTL_FINDCHILDWINDOW(parent, nullptr), 0u);
}

TEST_F(FindChildWindow, ComparesOnlyTheFirst80CharactersOfATitle) {
  const HWND parent = make(HWND_DESKTOP, "parent");
  const std::string title(100, 'T');
  const HWND w = make(parent, title);
  EXPECT_EQ(find(parent, title.substr(0, 80)), w);
  EXPECT_EQ(find(parent, title.substr(0, 81)), 0u);
}

TEST_F(FindChildWindow, SeesTopLevelWindowsOnTheDesktop) {
  const HWND main = make(HWND_DESKTOP, "QUINTARO ! - /data/QUINTARO.BIN");
  make(HWND_DESKTOP, "Something else");
  EXPECT_EQ(find(HWND_DESKTOP, "QUINTARO"), main);
  WinDestroyWindow(main);
  EXPECT_EQ(find(HWND_DESKTOP, "QUINTARO"), 0u);
}

TEST_F(FindChildWindow, AParentThatIsNoWindowHasNoChildren) {
  EXPECT_EQ(find(0x7FFF1234, ""), 0u);
  const HWND gone = make(HWND_DESKTOP, "gone");
  WinDestroyWindow(gone);
  EXPECT_EQ(find(gone, ""), 0u);
}

}  // namespace
