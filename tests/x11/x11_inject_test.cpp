// Playback injection: keys by scan code and clicks at layer positions reach a
// foreign application as the same physical keys and clicks; nothing that
// injection pressed stays down after release_injected, close, exit or a
// fatal signal.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "pl_keys.h"
#include "x11_fixture.h"

namespace {

using xt::kScreenCy;

class X11Inject : public xt::X11Test {
 protected:
  void start_client() {
    foreign_ = xt::start_foreign({"--class", "Target", "--geometry", "400x300+100+100"});
    ASSERT_NE(foreign_.window, 0u);
    ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", std::to_string(foreign_.window)}), 0);
  }
  // The client's next key or button line.
  std::string next_event() {
    std::string line;
    while (foreign_.child->read_line(line, xt::kEventTimeoutMs))
      if (line.rfind("Key", 0) == 0 || line.rfind("Button", 0) == 0) return line;
    return "(nothing)";
  }
  xt::Foreign foreign_;
};

TEST_F(X11Inject, KeysReachTheForeignClientAsTheSamePhysicalKeys) {
  start_client();
  struct Case {
    std::vector<std::pair<uint16_t, bool>> strokes;
    std::vector<std::string> lines;  // what the client logs, in order
  };
  const Case cases[] = {
      {{{0x1E, true}, {0x1E, false}}, {"KeyPress keycode=38 keysym=a", "KeyRelease keycode=38 keysym=a"}},
      {{{SC_LSHIFT, true}, {0x30, true}, {0x30, false}, {SC_LSHIFT, false}},
       {"KeyPress keycode=50 keysym=Shift_L", "KeyPress keycode=56 keysym=B",
        "KeyRelease keycode=56 keysym=B", "KeyRelease keycode=50 keysym=Shift_L"}},
      {{{SC_PADENTER, true}, {SC_PADENTER, false}},
       {"KeyPress keycode=104 keysym=KP_Enter", "KeyRelease keycode=104 keysym=KP_Enter"}},
      {{{SC_UP, true}, {SC_UP, false}},
       {"KeyPress keycode=111 keysym=Up", "KeyRelease keycode=111 keysym=Up"}},
      {{{SC_DELETE, true}, {SC_DELETE, false}},
       {"KeyPress keycode=119 keysym=Delete", "KeyRelease keycode=119 keysym=Delete"}},
      {{{SC_RCTRL, true}, {SC_RCTRL, false}},
       {"KeyPress keycode=105 keysym=Control_R", "KeyRelease keycode=105 keysym=Control_R"}},
      {{{SC_PADSLASH, true}, {SC_PADSLASH, false}},
       {"KeyPress keycode=106 keysym=KP_Divide", "KeyRelease keycode=106 keysym=KP_Divide"}},
      {{{SC_NEWLINE, true}, {SC_NEWLINE, false}},
       {"KeyPress keycode=36 keysym=Return", "KeyRelease keycode=36 keysym=Return"}},
      {{{SC_F1, true}, {SC_F1, false}}, {"KeyPress keycode=67 keysym=F1", "KeyRelease keycode=67 keysym=F1"}},
  };
  for (const Case& c : cases) {
    for (auto [scan, down] : c.strokes) ASSERT_TRUE(b_->inject_key(scan, down));
    for (const std::string& want : c.lines) EXPECT_EQ(next_event().substr(0, want.size()), want);
  }
}

TEST_F(X11Inject, ClicksReachTheForeignClientAtLayerPositions) {
  start_client();
  // Layer (200, 767 - 150) is X (200, 150): inside the client at (100, 50).
  ASSERT_TRUE(b_->inject_pointer(200, kScreenCy - 1 - 150));
  const std::pair<uint8_t, unsigned> buttons[] = {{1, 1}, {2, 3}, {3, 2}};
  for (auto [layer, x] : buttons) {
    ASSERT_TRUE(b_->inject_button(layer, true));
    ASSERT_TRUE(b_->inject_button(layer, false));
    std::string b = std::to_string(x);
    EXPECT_EQ(next_event(), "ButtonPress button=" + b + " x=100 y=50 root_x=200 root_y=150 win=top");
    EXPECT_EQ(next_event(), "ButtonRelease button=" + b + " x=100 y=50 root_x=200 root_y=150 win=top");
  }
  EXPECT_FALSE(b_->inject_button(0, true));
  EXPECT_FALSE(b_->inject_button(4, true));
}

TEST_F(X11Inject, ReleaseInjectedAndCloseLeaveNothingPressed) {
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  for (bool by_close : {false, true}) {
    SCOPED_TRACE(by_close ? "close" : "release_injected");
    for (uint16_t s : {uint16_t(0x1E), uint16_t(SC_LSHIFT), uint16_t(SC_RALT), uint16_t(SC_PAGEUP)})
      ASSERT_TRUE(b_->inject_key(s, true));
    ASSERT_TRUE(b_->inject_key(0x1E, false));  // released by playback itself
    ASSERT_TRUE(b_->inject_button(1, true));
    ASSERT_TRUE(b_->inject_button(2, true));
    // The injections travel on a connection of their own: the server's key
    // state shows them once it has read them.
    EXPECT_EQ(xt::pressed_soon(d, "key 50 key 108 key 112 button 1 button 3 "),
              "key 50 key 108 key 112 button 1 button 3 ");
    EXPECT_TRUE(b_->key_down(SC_LSHIFT));
    EXPECT_FALSE(b_->key_down(0x1E));
    if (by_close) {
      b_->close();
    } else {
      b_->release_injected();
    }
    EXPECT_EQ(xt::pressed_soon(d, ""), "");
    if (!by_close) {
      EXPECT_FALSE(b_->key_down(SC_LSHIFT));
    }
  }
}

// The process ending without close(): at exit, on a signal, on a crash. The
// child presses a, Left Shift, Right Control, Up and button 1.
TEST_F(X11Inject, EndingTheProcessReleasesWhatPlaybackPressed) {
  Display* d = probe();
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* how;
    int signal;  // 0: exits with code 0
  };
  const Case cases[] = {{"exit", 0},        {"close", 0},       {"sigterm", SIGTERM},
                        {"sigint", SIGINT}, {"abort", SIGABRT}, {"segv", SIGSEGV}};
  // The sanitizer's own fault handler would come first otherwise; under
  // ThreadSanitizer the rest of its settings (the report log) stay.
  const char* tsan = getenv("TSAN_OPTIONS");
  const std::vector<std::string> env = {
      "ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0",
      std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + ":handle_segv=0:handle_abort=0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    xt::Child child({xt::helper_path("x11_inject_child"), c.how}, true, env);
    std::string line;
    ASSERT_TRUE(child.wait_for("pressed", &line, xt::kStartTimeoutMs));
    int status = child.wait_exit(xt::kStartTimeoutMs);
    ASSERT_NE(status, -1);
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(xt::pressed_soon(d, ""), "");
  }
  // SIGKILL leaves no chance to release: the keys stay down (the limit of
  // what a process can do for itself).
}

}  // namespace
