// The seam to the desktop shared by processes, with a stand-in desktop that
// records what the core tells it and answers for one window of "another
// process" (slot 7).
#include <cstring>

#include "fixture.h"
#include "win/remote.h"

using namespace wintest;

namespace {

constexpr HWND kTheirs = 0x07000010u;

struct Fake {
  std::vector<pl::remote::TopLevel> changed;
  std::vector<HWND> destroyed;
  std::vector<std::vector<HWND>> zorders;
  std::vector<Entry> posted, sent;
  std::vector<HWND> ours;  // front to back, as reported
};
Fake* g_fake;

class RemoteTest : public WinTest {
 protected:
  pl::remote::Desktop saved;
  Fake fake;
  void SetUp() override {
    saved = pl::remote::desktop();
    g_fake = &fake;
    auto& d = pl::remote::desktop();
    d.slot = [] { return uint8_t(5); };
    d.toplevel_changed = [](const pl::remote::TopLevel& t) { g_fake->changed.push_back(t); };
    d.toplevel_destroyed = [](HWND h) { g_fake->destroyed.push_back(h); };
    d.toplevel_zorder = [](const HWND* l, int n) {
      g_fake->zorders.emplace_back(l, l + n);
      g_fake->ours.assign(l, l + n);
    };
    d.query = [](HWND h, pl::remote::TopLevel* t) {
      if (h != kTheirs) return false;
      *t = pl::remote::TopLevel{kTheirs, 33, true, "theirclass", "QUINTARO ! - Product"};
      return true;
    };
    d.enumerate = [](HWND* out, int max) {
      // Their window sits between our first and the rest.
      std::vector<HWND> all;
      for (size_t i = 0; i < g_fake->ours.size(); ++i) {
        all.push_back(g_fake->ours[i]);
        if (i == 0) all.push_back(kTheirs);
      }
      if (all.empty()) all.push_back(kTheirs);
      int n = std::min<int>(max, int(all.size()));
      std::copy(all.begin(), all.begin() + n, out);
      return n;
    };
    d.post = [](HWND h, USHORT m, MPARAM a, MPARAM b) {
      g_fake->posted.push_back({h, m, a, b});
      return h == kTheirs;
    };
    d.send = [](HWND h, USHORT m, MPARAM a, MPARAM b, MRESULT* r) {
      g_fake->sent.push_back({h, m, a, b});
      *r = 99;
      return h == kTheirs;
    };
    WinTest::SetUp();
  }
  void TearDown() override {
    WinTest::TearDown();
    pl::remote::desktop() = saved;
  }
};

}  // namespace

TEST_F(RemoteTest, HandlesCarryTheSlotAndTopLevelsAreReported) {
  HWND a = make(HWND_DESKTOP, 0, 0, 10, 10, 0, 0, 3, "First");
  EXPECT_EQ(a >> 24, 5u);
  HWND child = make(a);
  EXPECT_EQ(child >> 24, 5u);
  ASSERT_FALSE(fake.changed.empty());
  EXPECT_EQ(fake.changed.back().hwnd, a);
  EXPECT_STREQ(fake.changed.back().cls, "test");
  EXPECT_STREQ(fake.changed.back().text, "First");
  EXPECT_EQ(fake.changed.back().id, 3);
  EXPECT_FALSE(fake.changed.back().visible);
  size_t before = fake.changed.size();
  WinShowWindow(a, TRUE);
  EXPECT_TRUE(fake.changed.back().visible);
  WinSetWindowText(
      a, const_cast<PSZ>(
             "QUINTARO ! - a title well over eighty characters long, which the desktop cuts to its size"));
  EXPECT_EQ(std::strlen(fake.changed.back().text), size_t(pl::remote::kTextMax));
  WinSetWindowUShort(a, QWS_ID, 4);
  EXPECT_EQ(fake.changed.back().id, 4);
  WinShowWindow(child, FALSE);  // children are not the desktop's business
  EXPECT_EQ(fake.changed.size(), before + 3);

  HWND b = make(HWND_DESKTOP);
  EXPECT_EQ(fake.ours, (std::vector<HWND>{b, a}));
  WinSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(fake.ours, (std::vector<HWND>{a, b}));
  WinDestroyWindow(b);
  EXPECT_EQ(fake.destroyed, (std::vector<HWND>{b}));
  EXPECT_EQ(fake.ours, (std::vector<HWND>{a}));
}

TEST_F(RemoteTest, QuestionsAndMessagesForAnotherProcessGoToTheDesktop) {
  HWND a = make(HWND_DESKTOP);
  EXPECT_TRUE(WinIsWindow(hab, kTheirs));
  EXPECT_FALSE(WinIsWindow(hab, 0x07000011u));
  char buf[81];
  EXPECT_EQ(WinQueryWindowText(kTheirs, sizeof buf, buf), 20);
  EXPECT_STREQ(buf, "QUINTARO ! - Product");
  EXPECT_EQ(WinQueryClassName(kTheirs, sizeof buf, buf), 10);
  EXPECT_STREQ(buf, "theirclass");
  EXPECT_EQ(WinQueryWindowUShort(kTheirs, QWS_ID), 33);
  EXPECT_EQ(WinQueryWindow(kTheirs, QW_PARENT), HWND_DESKTOP);
  EXPECT_TRUE(WinIsWindowVisible(kTheirs));
  EXPECT_TRUE(WinPostMsg(kTheirs, WM_USER + 1, 1, 2));
  EXPECT_EQ(WinSendMsg(kTheirs, WM_USER + 2, 3, 4), 99u);
  EXPECT_EQ(fake.posted, (std::vector<Entry>{{kTheirs, WM_USER + 1, 1, 2}}));
  EXPECT_EQ(fake.sent, (std::vector<Entry>{{kTheirs, WM_USER + 2, 3, 4}}));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 33), kTheirs);
  // A stale handle of our own slot never goes out.
  HWND stale = make(HWND_DESKTOP);
  WinDestroyWindow(stale);
  EXPECT_FALSE(WinPostMsg(stale, WM_USER, 0, 0));
  EXPECT_EQ(fake.posted.size(), 1u);
  // Enumerating the desktop gives every process's top-levels front to back.
  HWND b = make(HWND_DESKTOP);
  EXPECT_EQ(enumerate(HWND_DESKTOP), (std::vector<HWND>{b, kTheirs, a}));
}
