// Remote control of a QUINTARO process on a real X display (a private
// Xvfb) while another program, xedit, holds the display's keyboard focus
// and the pointer rests over it: remote runs and recordings find the
// selection the client made and never move the focus; a recording saved by
// remote control is there for the next QUINTARO.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app_fixture.h"
#include "remote_test_util.h"
// Xlib after the program's headers: its macros (None, Bool, Status) would
// clash with them.
#include "x11_fixture.h"
#include <X11/extensions/XTest.h>

namespace {

using rtest::Client;

constexpr int kWaitMs = 60000;

// Pointer moves `gap_ms` apart, as a Recording File holds them.
std::string moves(int n, int gap_ms) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    QMSG m{0, WM_MOUSEMOVE, 0, 0, ULONG(1000 + i * gap_ms), POINTL{500 + i, 150}};
    QROREC r;
    qroRecEncode(&m, &r);
    out.append(reinterpret_cast<const char*>(r.ab), sizeof r.ab);
  }
  return out;
}

class X11Remote : public apptest::AppTest {
 protected:
  std::unique_ptr<xt::Xvfb> xvfb;
  Display* person = nullptr;  // a person at the display, through a connection of its own
  std::unique_ptr<xt::Child> xedit;
  Window xedit_window = 0;
  Child quintaro;

  void SetUp() override {
    AppTest::SetUp();
    if (xt::run({"sh", "-c", "command -v xedit"}) != 0) GTEST_SKIP() << "xedit is not installed";
    xvfb = std::make_unique<xt::Xvfb>();
    ASSERT_TRUE(xvfb->ok());
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    setenv("QUINTARO_BACKEND", "x11", 1);
    person = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(person, nullptr);
    write("1.CSE", moves(4, 60));
    write("QUINTARO.PL", rtest::pl_list({{"Demo", "1.0", "0.PL"}}));
    write("0.PL", rtest::data_file({{"Run", {"Moves"}}, {"Rec", {"Fresh"}}},
                                   {{"Moves", "1.CSE", 1}, {"Fresh", "", 0}}));
    xedit =
        std::make_unique<xt::Child>(std::vector<std::string>{"xedit", "-geometry", "480x320+300+0"}, true);
    ASSERT_TRUE(xedit->started());
    std::string found = xt::run_output({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xedit"});
    xedit_window = Window(std::strtoul(found.c_str(), nullptr, 10));
    ASSERT_NE(xedit_window, 0u) << found;
    start();
  }

  void TearDown() override {
    stop();
    xedit.reset();
    if (person) XCloseDisplay(person);
    xvfb.reset();
    unsetenv("DISPLAY");
    AppTest::TearDown();
  }

  void start() {
    quintaro = start_quintaro({"h"});
    Client status(root, {"status", "--wait", "30"});
    ASSERT_EQ(status.wait(kWaitMs), 0) << status.err() << child_stderr(quintaro);
  }
  void stop() {
    if (quintaro.pid <= 0) return;
    kill(quintaro.pid, SIGTERM);
    wait_quintaro(quintaro, 20000);
  }

  // xedit has the keyboard, and the pointer rests over it.
  void xedit_has_the_focus() {
    XTestFakeMotionEvent(person, -1, 500, 150, 0);
    XSetInputFocus(person, xedit_window, RevertToParent, CurrentTime);
    XSync(person, False);
  }
  Window focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(person, &w, &revert);
    return w;
  }
  void move(int x, int y) {
    XTestFakeMotionEvent(person, -1, x, y, 0);
    XSync(person, False);
    usleep(50 * 1000);
  }

  // The person's hand keeps moving over xedit meanwhile: every input event
  // ends a focus that a program set for itself (the layer's own focus rule),
  // so nothing a command finds may rest on it.
  struct Jiggle {
    explicit Jiggle(const std::string& display)
        : d(XOpenDisplay(display.c_str())), t([this] {
            for (int i = 0; d && !done; ++i) {
              XTestFakeMotionEvent(d, -1, 500 + i % 20, 150, 0);
              XFlush(d);
              usleep(1000);
            }
          }) {}
    ~Jiggle() {
      done = true;
      t.join();
      if (d) XCloseDisplay(d);
    }
    Display* d;
    std::atomic<bool> done{false};
    std::thread t;
  };

  // The Recording Files QUINTARO made (every .CSE but the test's own).
  std::string recording_of_fresh() {
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".CSE" && e.path().filename() != "1.CSE") return e.path().string();
    return "";
  }

  // Records Rec / Fresh while the person moves the pointer over xedit.
  void record(const std::vector<std::string>& more, const std::string& ready) {
    std::vector<std::string> args{"record", "Rec", "Fresh", "--stop-after", "0.6", "--ready-file", ready};
    args.insert(args.end(), more.begin(), more.end());
    Client rec(root, args);
    bool ran = false;
    for (int w = 0; w < kWaitMs && !(ran = std::filesystem::exists(ready)) && rec.running(); w += 5)
      usleep(5000);
    ASSERT_TRUE(ran) << rec.out() << rec.err();
    EXPECT_EQ(focus(), xedit_window) << "the focus while recording";
    for (int i = 0; i < 3; ++i) move(510 + 10 * i, 160 + 10 * i);
    EXPECT_EQ(rec.wait(kWaitMs), 0) << rec.out() << rec.err();
    EXPECT_NE(rec.err().find("qroremote: recording Rec / Fresh on display " + xvfb->display()),
              std::string::npos)
        << rec.err();
  }
};

TEST_F(X11Remote, TenRunsAndTenRecordingsFindTheirSelectionWhileXeditHoldsTheFocus) {
  struct stat before {};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("round " + std::to_string(i + 1));
    xedit_has_the_focus();
    {
      Jiggle hand(xvfb->display());
      Client select(root, {"select-case", "Run", "Moves"});
      ASSERT_EQ(select.wait(kWaitMs), 0) << select.err();
      Client run(root, {"run"});
      EXPECT_EQ(run.wait(kWaitMs), 0) << run.out() << run.err();
      EXPECT_NE(run.out().find("[1/?] Run / Moves SUCCEEDED"), std::string::npos) << run.out();
    }
    EXPECT_EQ(focus(), xedit_window) << "the focus after the run";

    xedit_has_the_focus();
    record({"--no-save"}, root + "ready-" + std::to_string(i));
    EXPECT_EQ(focus(), xedit_window) << "the focus after the recording";
    const std::string file = recording_of_fresh();
    struct stat now {};
    ASSERT_EQ(stat(file.c_str(), &now), 0) << file;
    EXPECT_GE(now.st_size, 2 * 26) << "events were recorded";
    EXPECT_TRUE(now.st_size != before.st_size || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                now.st_mtim.tv_sec != before.st_mtim.tv_sec)
        << "written by this recording";
    before = now;
  }
}

// A recording saved by remote control is in the data file; the next
// QUINTARO opens it, and `ci` counts and replays it.
TEST_F(X11Remote, ARecordingSavedRemotelyIsCountedAndReplayedAfterARestart) {
  xedit_has_the_focus();
  record({}, root + "ready");
  const nlohmann::json level = nlohmann::json::parse(read("0.PL"));
  const nlohmann::json* fresh = nullptr;
  for (const auto& c : level["cases"])
    if (c["name"] == "Fresh") fresh = &c;
  ASSERT_NE(fresh, nullptr) << level.dump(2);
  EXPECT_EQ((*fresh)["recorded"], 1);
  const std::string attach = (*fresh)["attachFile"];
  EXPECT_EQ(std::filesystem::path(attach).filename().string(),
            std::filesystem::path(recording_of_fresh()).filename().string());
  EXPECT_GE(file_size(std::filesystem::path(attach).filename().string()), 2 * 26);

  Client quit(root, {"quit"});
  ASSERT_EQ(quit.wait(kWaitMs), 0) << quit.out() << quit.err();
  EXPECT_EQ(wait_quintaro(quintaro, 20000), 1);
  start();
  Client ci(root, {"ci", "Demo", "1.0"});
  EXPECT_EQ(ci.wait(kWaitMs), 0) << ci.out() << ci.err();
  EXPECT_NE(ci.out().find("running 2 group(s), 2 recorded case(s)"), std::string::npos) << ci.out();
  EXPECT_NE(ci.out().find("[2/2] Rec / Fresh SUCCEEDED"), std::string::npos) << ci.out();
}

}  // namespace
