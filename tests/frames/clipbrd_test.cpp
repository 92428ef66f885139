// The clipboard: open, empty, set text as a giveable segment, query it back;
// shared with another process of the desktop; refused when not open.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "frames_fixture.h"

extern char** environ;

namespace frametest {
namespace {

class ClipboardTest : public FrameTest {
 protected:
  static SEL segment_with(const char* text, USHORT size = 0) {
    SEL sel = 0;
    EXPECT_EQ(DosAllocSeg(size, &sel, SEG_GIVEABLE), 0);
    size_t n = size ? std::min<size_t>(std::strlen(text), size) : std::strlen(text) + 1;
    std::memcpy(MAKEP(sel, 0), text, n);
    return sel;
  }
  std::string query() {
    ULONG sel = WinQueryClipbrdData(hab, CF_TEXT);
    return sel ? std::string(static_cast<const char*>(MAKEP(sel, 0))) : std::string("<none>");
  }
  // Runs the helper process with `args`; its output and exit code, bounded
  // in time.
  static std::pair<std::string, int> child(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {"", -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv{const_cast<char*>(FRAMES_CLIP_CHILD)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, FRAMES_CLIP_CHILD, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return {"", -1};
    }
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return {out, -1};
  }
};

TEST_F(ClipboardTest, TextGoesOnAndComesBack) {
  // Nothing works without opening it first.
  SEL spare = segment_with("x");
  EXPECT_FALSE(WinEmptyClipbrd(hab));
  EXPECT_FALSE(WinSetClipbrdData(hab, spare, CF_TEXT, CFI_SELECTOR));
  EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);
  EXPECT_FALSE(WinCloseClipbrd(hab));
  DosFreeSeg(spare);

  ASSERT_TRUE(WinOpenClipbrd(hab));
  ASSERT_TRUE(WinEmptyClipbrd(hab));
  EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);
  // What LST_COPYLISTTOCLIPBOARD hands over: a 64 KB giveable segment.
  SEL sel = segment_with("Login\nSave\n");
  ASSERT_TRUE(WinSetClipbrdData(hab, sel, CF_TEXT, CFI_SELECTOR));
  EXPECT_EQ(query(), "Login\nSave\n");
  USHORT fi = 0;
  EXPECT_TRUE(WinQueryClipbrdFmtInfo(hab, CF_TEXT, &fi));
  EXPECT_EQ(fi, CFI_SELECTOR);
  // Other formats and forms are refused, and leave the text.
  SEL other = segment_with("y");
  EXPECT_FALSE(WinSetClipbrdData(hab, other, CF_BITMAP, CFI_HANDLE));
  EXPECT_FALSE(WinSetClipbrdData(hab, other, CF_TEXT, CFI_HANDLE));
  EXPECT_FALSE(WinSetClipbrdData(hab, 0xFFFE, CF_TEXT, CFI_SELECTOR));  // no such segment
  EXPECT_EQ(WinQueryClipbrdData(hab, CF_BITMAP), 0u);
  DosFreeSeg(other);
  ASSERT_TRUE(WinCloseClipbrd(hab));
  ASSERT_TRUE(WinOpenClipbrd(hab));
  EXPECT_EQ(query(), "Login\nSave\n");
  // A segment full of text without a NUL: its whole size, nothing beyond.
  SEL full = segment_with("ABCDEFGH", 8);
  ASSERT_TRUE(WinSetClipbrdData(hab, full, CF_TEXT, CFI_SELECTOR));
  EXPECT_EQ(query(), "ABCDEFGH");
  ASSERT_TRUE(WinCloseClipbrd(hab));
}

TEST_F(ClipboardTest, SharedByTheProcessesOfTheDesktop) {
  ASSERT_TRUE(WinOpenClipbrd(hab));
  WinEmptyClipbrd(hab);
  ASSERT_TRUE(WinSetClipbrdData(hab, segment_with("Login\nSave\n"), CF_TEXT, CFI_SELECTOR));
  ASSERT_TRUE(WinCloseClipbrd(hab));
  auto [out, rc] = child({"get"});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Login\nSave\n");
  auto [out2, rc2] = child({"set", "from the other process"});
  EXPECT_EQ(rc2, 0);
  ASSERT_TRUE(WinOpenClipbrd(hab));
  EXPECT_EQ(query(), "from the other process");
  ASSERT_TRUE(WinCloseClipbrd(hab));
}

}  // namespace
}  // namespace frametest
