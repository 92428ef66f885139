// Display Log on a real X display with no viewer variable set: the setup's
// viewer comes up with the log in a window named after it, and its
// temporary copy of the log goes when the viewer ends.
#include "app_fixture.h"
#include "displaylog.h"
#include "messages.h"
#include "resultlog.h"
// Xlib after the program's headers: its macros would clash with them.
#include "x11_fixture.h"

namespace {

namespace fs = std::filesystem;

// The directory of the program `name` on PATH, or "".
std::string on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
  return "";
}

class X11DisplayLog : public apptest::AppTest {
 protected:
  // The viewer's copies of the log under the test's TMPDIR (which the
  // layer's own run-time directory shares).
  std::vector<std::string> copies() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(root + "tmp"))
      if (e.path().filename().string().rfind("quintaro-log-", 0) == 0)
        v.push_back(e.path().filename().string());
    return v;
  }
};

TEST_F(X11DisplayLog, TheSetupsViewerShowsTheLogInAWindowNamedAfterIt) {
  std::string xmore = on_path("xmore");
  if (xmore.empty()) GTEST_SKIP() << "xmore (x11-apps, scripts/setup.sh) is not installed";
  auto xvfb = std::make_unique<xt::Xvfb>();
  ASSERT_TRUE(xvfb->ok());
  setenv("DISPLAY", xvfb->display().c_str(), 1);
  std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
  for (const char* v : {QRO_EDITOR_VARIABLE, "VISUAL", "EDITOR"}) unsetenv(v);
  const char* tmpdir = getenv("TMPDIR");
  std::string saved_tmpdir = tmpdir ? tmpdir : "";
  std::string tmp = root + "tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  // Result lines below the header, as the replays write them.
  CHAR szStart[QRO_CCHTIME], szEnd[QRO_CCHTIME];
  qroFormatTime(315626635, szStart);
  qroFormatTime(315626641, szEnd);
  qroLogResult(QRO_SUCCEEDED, szStart, szEnd, "Open a document                          Files");
  qroLogResult(0, szStart, szEnd, "Print the document                       Files");
  // A PATH with the viewer alone, as a machine with only the setup's
  // packages has it: no terminal emulator, no xdg-open.
  std::string bin = root + "bin";
  fs::create_directories(bin);
  fs::create_symlink(xmore, bin + "/xmore");
  setenv("PATH", bin.c_str(), 1);
  command(IDM_DISPLAYLOG);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_TRUE(boxes.empty());

  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = xt::run_output({"xdotool", "search", "--name", "QUINTARO\\.LOG"});
    if (window.empty()) usleep(50000);
  }
  ASSERT_FALSE(window.empty()) << "no window named after the log";
  window.erase(window.find('\n'));
  EXPECT_EQ(xt::run_output({"xdotool", "getwindowname", window}), std::string(app()->szLogFile) + "\n");
  // The viewer read a copy of its own; the log keeps its CR LF.
  EXPECT_EQ(copies().size(), 1u);
  EXPECT_NE(read("QUINTARO.LOG").find("\r\n"), std::string::npos);
#ifdef QRO_TEST_SHOT_DIR
  // A picture of the screen to look at: the log's lines without a mark at
  // their ends.
  fs::create_directories(QRO_TEST_SHOT_DIR);
  usleep(300000);  // the viewer's first paint
  xt::run({"import", "-display", xvfb->display(), "-window", "root", QRO_TEST_SHOT_DIR "/displaylog.png"});
#endif

  // The viewer ends with its display; its copy goes with it.
  xvfb.reset();
  for (int i = 0; i < 400 && !copies().empty(); ++i) usleep(25000);
  EXPECT_EQ(copies(), std::vector<std::string>{});
  if (tmpdir)
    setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  unsetenv("DISPLAY");
  end();
}

}  // namespace
