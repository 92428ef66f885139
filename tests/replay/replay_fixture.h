// The recording and playback layer in one process on the headless backend,
// with the virtual clock: a main window of the test's own that hands the
// hook notifications, timers and commands to qroReplayDispatch as the
// dispatcher does, a temporary data directory, and a target window that
// keeps what it is typed and clicked.
#ifndef TESTS_REPLAY_FIXTURE_H
#define TESTS_REPLAY_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "headless_user.h"
#include "klvhooks.h"
#include "klvutils.h"
#include "pl_test.h"
#include "replay.h"
#include "shell.h"
#include "state.h"
#include "messages.h"

namespace replaytest {

// What the target window was given: its typed characters and clicks.
struct TargetLog {
  std::string typed;
  int clicks = 0;
  int dblclicks = 0;
};

inline TargetLog& target_log() {
  static TargetLog t;
  return t;
}

inline MRESULT TargetProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR:
      if ((SHORT1FROMMP(mp1) & KC_CHAR) && !(SHORT1FROMMP(mp1) & KC_KEYUP))
        target_log().typed += char(SHORT1FROMMP(mp2));
      return MRESULT(TRUE);
    case WM_BUTTON1DOWN:
      target_log().clicks++;
      WinSetFocus(HWND_DESKTOP, hwnd);
      return MRESULT(TRUE);
    case WM_BUTTON1DBLCLK:
      target_log().dblclicks++;
      return MRESULT(TRUE);
    case WM_PAINT: {
      HPS hps = WinBeginPaint(hwnd, 0, nullptr);
      RECTL r;
      WinQueryWindowRect(hwnd, &r);
      WinFillRect(hps, &r, CLR_WHITE);
      WinEndPaint(hps);
      return 0;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Messages the test's main window saw from the run sequencer's family.
inline std::vector<USHORT>& posted_log() {
  static std::vector<USHORT> v;
  return v;
}

inline MRESULT MainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if ((msg >= JHK_RECORDMSG && msg <= JHK_EXITPLAY) ||
      (msg == WM_TIMER && SHORT1FROMMP(mp1) != QRO_TID_RECORDDELAY))
    return qroReplayDispatch(hwnd, msg, mp1, mp2);
  if (msg == WM_COMMAND) return qroReplayDispatch(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
  if (msg == QRO_PLAYNEXTCASE || msg == QRO_PLAYNEXTGROUP || msg == QRO_ABORTRUN) {
    posted_log().push_back(msg);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class ReplayTest : public testsupport::HeadlessTest, protected testuser::HeadlessUser {
 protected:
  ReplayTest() : HeadlessTest({.virtual_clock = true}) {}
  // On a screen of another size ("<cx>x<cy>").
  explicit ReplayTest(const char* screen) : HeadlessTest({.screen = screen, .virtual_clock = true}) {}
  HWND frame = 0, client = 0, target = 0;
  std::string dir;

  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qro-replay-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl + "/";
    setenv("QUINTARO", dir.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    // No program is started: its state as start-up's first step leaves it.
    qroResetState();
    target_log() = TargetLog{};
    posted_log().clear();
    PAPPSTATE app = qroApp();
    app->hab = hab;
    app->hmq = hmq;
    snprintf(app->szDataDir, sizeof app->szDataDir, "%s", dir.c_str());
    snprintf(app->szLogFile, sizeof app->szLogFile, "%sQUINTARO.LOG", dir.c_str());
    app->fLogging = 1;
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("QroMainTest"), MainProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("#6Target"), TargetProc, CS_SIZEREDRAW, 0));
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER;
    frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, const_cast<PSZ>("QroMainTest"),
                               const_cast<PSZ>("QUINTARO"), 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    app->hwndFrame = frame;
    app->hwndClient = client;
    // Bound as start-up binds (the library's speed and stop keys with it);
    // the return value as start-up leaves it for a file that was not refused.
    qroInitHooks(client);
    ASSERT_NE(qroReplayState()->pTransfer, nullptr);
    RMT_SETRETURNVALUE(RMT_RC_ACCEPTED);
    target = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("#6Target"), const_cast<PSZ>(""), WS_VISIBLE, 100,
                             100, 400, 300, 0, HWND_TOP, 258, nullptr, nullptr);
    ASSERT_NE(target, 0u);
    WinSetFocus(HWND_DESKTOP, target);
    pump();
  }

  void TearDown() override {
    PlTestClearActivate();
    qroFreeHooks();
    JHKDLL_INITJHKDLL(0, nullptr, 0);
    HeadlessTest::TearDown();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // Runs the message loop until the replay is over (bounded).
  void play_out() {
    for (int i = 0; i < 200000 && qroReplayState()->fPlaying; ++i) {
      QMSG q;
      if (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &q);
      else
        HeadlessAdvanceClock(1);
    }
    pump();
  }

  std::string path(const std::string& name) const { return dir + name; }

  static std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  static void write_file(const std::string& p, const std::string& text, bool exec = false) {
    std::ofstream(p, std::ios::binary) << text;
    if (exec) chmod(p.c_str(), 0755);
  }

  std::vector<std::string> files_with(const std::string& ext) const {
    std::vector<std::string> v;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) v.push_back(n);
      }
      closedir(d);
    }
    return v;
  }
};

}  // namespace replaytest

#endif
