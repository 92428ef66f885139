// Foreign focus: the X focus window of another application is named by a
// stable pseudo-handle, and its class is the class of its WM_CLASS (or of
// its nearest ancestor's).
#include "x11_fixture.h"

namespace {

class X11Foreign : public xt::X11Test {
 protected:
  HWND focus_on(unsigned long window) {
    EXPECT_EQ(xt::run({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
    return b_->foreign_focus();
  }
  std::string class_of(HWND h, int cb = 80) {
    std::vector<char> buf(size_t(cb > 0 ? cb : 1), 'x');
    if (!b_->foreign_class(h, buf.data(), cb)) return "(false)";
    return buf.data();
  }
};

TEST_F(X11Foreign, FocusGivesAStableHandleAndTheWmClassClass) {
  xt::Foreign one = xt::start_foreign({"--class", "FirstApp", "--name", "first", "--child"});
  xt::Foreign two = xt::start_foreign({"--class", "SecondApp", "--geometry", "200x200+600+100"});
  ASSERT_NE(one.window, 0u);
  ASSERT_NE(two.window, 0u);

  HWND h1 = focus_on(one.window);
  EXPECT_TRUE(pl::backend::is_foreign_handle(h1)) << std::hex << h1;
  EXPECT_EQ(class_of(h1), "FirstApp");
  EXPECT_EQ(b_->foreign_focus(), h1);  // asked again: the same

  HWND h2 = focus_on(two.window);
  EXPECT_TRUE(pl::backend::is_foreign_handle(h2));
  EXPECT_NE(h2, h1);
  EXPECT_EQ(class_of(h2), "SecondApp");

  // The focus on a child without WM_CLASS: a handle of its own, the class of
  // the application's top-level.
  HWND hc = focus_on(one.child_window);
  EXPECT_TRUE(pl::backend::is_foreign_handle(hc));
  EXPECT_NE(hc, h1);
  EXPECT_EQ(class_of(hc), "FirstApp");

  // Back on the first window: the handle it had.
  EXPECT_EQ(focus_on(one.window), h1);
  EXPECT_EQ(class_of(h1), "FirstApp");
}

// The place of a foreign window: the same window of the same program in
// another run (another X window, another handle) has the same place; its
// top-level and a child differ, and so do programs of other names.
TEST_F(X11Foreign, PlaceIsTheSameForTheSameWindowInEachRunAndTellsWindowsApart) {
  struct Places {
    uint16_t top, child, other;
  };
  std::vector<Places> runs;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    xt::Foreign one = xt::start_foreign({"--class", "FirstApp", "--name", "first", "--child"});
    xt::Foreign two =
        xt::start_foreign({"--class", "FirstApp", "--name", "second", "--geometry", "200x200+600+100"});
    ASSERT_NE(one.window, 0u);
    ASSERT_NE(two.window, 0u);
    Places p{b_->foreign_place(focus_on(one.window)), b_->foreign_place(focus_on(one.child_window)),
             b_->foreign_place(focus_on(two.window))};
    EXPECT_NE(p.top, p.child);
    EXPECT_NE(p.top, p.other);
    runs.push_back(p);
  }
  EXPECT_EQ(runs[0].top, runs[1].top);
  EXPECT_EQ(runs[0].child, runs[1].child);
  EXPECT_EQ(runs[0].other, runs[1].other);
  EXPECT_EQ(b_->foreign_place(0), 0u);
  EXPECT_EQ(b_->foreign_place(pl::backend::kForeignHandleTag | 0xFFFFFu), 0u);  // never given
}

TEST_F(X11Foreign, ClassBufferAndHandleErrors) {
  xt::Foreign one = xt::start_foreign({"--class", "FirstApp"});
  ASSERT_NE(one.window, 0u);
  HWND h = focus_on(one.window);
  EXPECT_EQ(class_of(h, 5), "Firs");  // cut to the buffer, NUL-terminated
  EXPECT_EQ(class_of(h, 1), "");
  EXPECT_EQ(class_of(h, 0), "(false)");
  EXPECT_FALSE(b_->foreign_class(h, nullptr, 10));
  EXPECT_EQ(class_of(0), "(false)");
  EXPECT_EQ(class_of(0x00001234u), "(false)");                                // not a pseudo-handle
  EXPECT_EQ(class_of(pl::backend::kForeignHandleTag | 0xFFFFFu), "(false)");  // never given
  // A window that is gone has no class any more.
  // (The server destroys it when it notices the client's end.)
  one.child->stop();
  EXPECT_TRUE(pump_until([&] { return class_of(h) == "(false)"; }));
}

// With the focus PointerRoot (an X server without a window manager) the
// keyboard goes to the window under the pointer: that is the focus.
TEST_F(X11Foreign, FocusPointerRootIsTheWindowUnderThePointer) {
  xt::Foreign one = xt::start_foreign({"--class", "Left", "--geometry", "200x200+100+100"});
  xt::Foreign two = xt::start_foreign({"--class", "Right", "--geometry", "200x200+500+100"});
  ASSERT_NE(one.window, 0u);
  ASSERT_NE(two.window, 0u);
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  const std::pair<const char*, const char*> cases[] = {{"150", "Left"}, {"550", "Right"}, {"900", ""}};
  for (auto [x, cls] : cases) {
    ASSERT_EQ(xt::run({"xdotool", "mousemove", x, "150"}), 0);
    HWND h = b_->foreign_focus();
    if (!*cls) {
      EXPECT_EQ(h, 0u) << "over the root";
      continue;
    }
    EXPECT_TRUE(pl::backend::is_foreign_handle(h));
    EXPECT_EQ(class_of(h), cls);
  }
}

TEST_F(X11Foreign, NoForeignFocusOnTheRootOrOnOurOwnSurface) {
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  XSetInputFocus(d, DefaultRootWindow(d), RevertToNone, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(b_->foreign_focus(), 0u);

  pl::backend::SurfaceId s = b_->surface_create(0x01000005, RECTL{10, 10, 110, 110}, "ours", "OurClass");
  ASSERT_NE(s, 0u);
  b_->surface_show(s, true);
  std::string ids = xt::run_output({"xdotool", "search", "--class", "OurClass"});
  ASSERT_FALSE(ids.empty());
  ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", ids.substr(0, ids.find('\n'))}), 0);
  EXPECT_EQ(b_->foreign_focus(), 0u);
}

}  // namespace
