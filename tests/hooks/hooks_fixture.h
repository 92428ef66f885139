// One process, the headless backend, the virtual clock, and a test window
// standing in for the main window: it is the library's notify window and
// logs every JHK_* message it gets with the transfer record as it was then.
#ifndef TESTS_HOOKS_FIXTURE_H
#define TESTS_HOOKS_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>

#include "headless_fixture.h"
#include "hooks_test_util.h"
#include "pl_headless.h"

namespace hooktest {

struct Notice {
  USHORT msg;
  MPARAM mp1, mp2;
  QMSG transfer;             // decoded, as the handler found it
  std::string file, bitmap;  // names of the begin messages' atoms
};

class HooksTest : public testsupport::HeadlessTest {
 protected:
  HooksTest() : HeadlessTest({.virtual_clock = true}) {}
  HWND app = 0;
  QROREC* transfer = nullptr;
  std::vector<Notice> notices;
  PlayScript script;
  // A test's own handling of a JHK_* message before the log; return true
  // with *result set to answer it.
  std::function<bool(USHORT, MPARAM, MPARAM, MRESULT*)> handler;

  static HooksTest*& self() {
    static HooksTest* s = nullptr;
    return s;
  }

  static MRESULT AppProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    HooksTest* t = self();
    if (!t || msg < JHK_RECORDMSG || msg > JHK_EXITPLAY) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    MRESULT r = 0;
    if (t->handler && t->handler(msg, mp1, mp2, &r)) return r;
    Notice n{msg, mp1, mp2, decoded(*t->transfer), "", ""};
    if (msg == JHK_BEGINRECORD || msg == JHK_BEGINPLAY) {
      n.bitmap = atom_name(SHORT1FROMMP(mp1));
      n.file = atom_name(SHORT1FROMMP(mp2));
    }
    if (msg == JHK_BEGINPLAY) t->script.begin(t->transfer);
    if (msg == JHK_PLAYNEXT) r = t->script.playnext(t->transfer);
    t->notices.push_back(n);
    return r;
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    self() = this;
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>("QroTestMain"), AppProc, 0, 0));
    app = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("QroTestMain"), const_cast<PSZ>("main"), 0, 0, 0, 10,
                          10, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(app, 0u);
    JHKDLL_INITJHKDLL(app, &transfer, 0);
    ASSERT_NE(transfer, nullptr);
    // The library's data outlives a test when tests share a process.
    JHKDLL_CHANGEPLAYSPEED(0);
    JHKDLL_SETSTOPRECORDKEY(JHK_STOPKEY_DEFAULT);
    JHKDLL_SETSTOPPLAYKEY(JHK_STOPKEY_DEFAULT);
    JHKDLL_INITPLAY();
    RMT_SETRETURNVALUE(0);
  }

  void TearDown() override {
    JHKDLL_INITJHKDLL(0, nullptr, 0);
    self() = nullptr;
    HeadlessTest::TearDown();
  }

  std::vector<Notice> take() {
    auto n = notices;
    notices.clear();
    return n;
  }

  // The messages of the log, in order.
  std::vector<USHORT> msgs() const {
    std::vector<USHORT> v;
    for (auto& n : notices) v.push_back(n.msg);
    return v;
  }

  void record(const QMSG& m) {
    QMSG copy = m;
    JHKDLL_RECORDHOOK(hab, &copy);
  }
};

}  // namespace hooktest

#endif
