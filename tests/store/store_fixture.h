// The store's tests: a data directory of their own, and for the tests with
// windows a headless desktop with a main client window that the product
// level's list windows hang under, driven as a user drives it.
#ifndef TESTS_STORE_FIXTURE_H
#define TESTS_STORE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "headless_user.h"
#include "klvutils.h"
#include "pl_headless.h"
#include "pl_test.h"
#include "platform.h"
#include "shell.h"
#include "store.h"

namespace storetest {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}
// The names in a directory, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// A data directory of the test's own, removed afterwards.
class DataDir {
 public:
  DataDir() {
    std::string t = (fs::temp_directory_path() / "qrostore-XXXXXX").string();
    dir_ = mkdtemp(t.data());
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// The main window's client as the program paints it: pale grey.
inline MRESULT ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_ERASEBACKGROUND) return (MRESULT)TRUE;
  if (msg == WM_PAINT) {
    RECTL r{};
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, CLR_PALEGRAY);
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class StoreTest : public testsupport::HeadlessTest, protected testuser::HeadlessUser {
 protected:
  StoreTest() : HeadlessTest({.screen = "800x600", .virtual_clock = true}), HeadlessUser(20000) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUp());
    ASSERT_TRUE(WinRegisterClass(hab, (PSZ) "storeclient", ClientProc, 0, 0));
    client = WinCreateWindow(HWND_DESKTOP, (PSZ) "storeclient", (PSZ) "", WS_VISIBLE, 0, 0, 800, 600, 0,
                             HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(client, 0u);
    qroResetState();
    PAPPSTATE app = qroApp();
    app->hab = hab;
    app->hmq = hmq;
    app->hwndClient = client;
    std::string d = data.path().string() + "/";
    ASSERT_LT(d.size() + 16, sizeof app->szDataDir);
    strcpy(app->szDataDir, d.c_str());
    strcpy(app->szPlFile, (d + "QUINTARO.PL").c_str());
    pump();
  }

  void TearDown() override {
    if (qroApp()->pCurrentPL) qroClosePL(client, FALSE);
    PlTestClearActivate();
    qroFailNextWrite(0);
    WinDestroyWindow(client);
    HeadlessTest::TearDown();
  }

  // Opens a product level on the data file `name` of the data directory.
  PPLOBJECT open_level(const std::string& name) {
    std::string full = (data / name).string();
    qroNewProductLevel(&qroApp()->pCurrentPL, client, full.c_str());
    PPLOBJECT ppl = qroApp()->pCurrentPL;
    if (ppl) {
      strcpy(ppl->hdr.szProduct, "Editor");
      strcpy(ppl->hdr.szLevel, "2.1");
      strcpy(ppl->hdr.szAttachFile, name.c_str());
    }
    return ppl;
  }

  // The texts of a list window's items, in order.
  static std::vector<std::string> items(HWND hwndList) {
    std::vector<std::string> v;
    for (SHORT i = 0, n = LST_SIZE(hwndList); i < n; ++i) {
      char buf[64] = {};
      LST_FINDTEXT(hwndList, i, sizeof buf, buf);
      v.push_back(buf);
    }
    return v;
  }
  static std::string frame_title(HWND hwndList) { return text_of(WinQueryWindow(hwndList, QW_PARENT)); }

  // Texts of a window and its children, front to back (a message box's
  // caption, text and buttons).
  static std::string all_texts(HWND hwnd) {
    std::string s = text_of(hwnd);
    HENUM e = WinBeginEnumWindows(hwnd);
    while (HWND c = WinGetNextWindow(e)) s += "|" + text_of(c);
    WinEndEnumWindows(e);
    std::replace(s.begin(), s.end(), '\n', ' ');  // the box breaks long lines
    return s;
  }
  // A click on item i of a list box, as a user makes it.
  void click_item(HWND hwndList, SHORT i) {
    RECTL r{};
    WinQueryWindowRect(hwndList, &r);
    LONG h = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMHEIGHT, 0, 0));
    click(hwndList, 20, r.yTop - 2 - h / 2 - h * i);
  }

  // Runs fn whenever a frame of window id `id` becomes active; fn gets it.
  void on_active(USHORT id, std::function<void(HWND)> fn) {
    handlers_[id] = std::move(fn);
    PlTestOnActivate(
        id,
        [](HWND hwnd, USHORT idw, PVOID self) {
          auto* t = static_cast<StoreTest*>(self);
          auto it = t->handlers_.find(idw);
          if (it != t->handlers_.end() && it->second) {
            auto handler = it->second;  // may replace itself
            handler(hwnd);
          }
        },
        this);
  }
  // Boxes of the given window id are answered with OK (Enter) and their
  // texts kept.
  void keep_boxes(USHORT id, std::vector<std::string>* pseen) {
    on_active(id, [this, pseen](HWND box) {
      pseen->push_back(all_texts(box));
      WinDismissDlg(box, MBID_OK);
    });
  }

  std::string picture(const std::string& name) {
    fs::create_directories(STORE_PICTURE_DIR);
    std::string p = std::string(STORE_PICTURE_DIR) + "/" + name;
    pump();  // painted first
    EXPECT_TRUE(HeadlessDumpScreen(p.c_str()));
    return p;
  }

  HWND client = 0;
  DataDir data;
  std::map<USHORT, std::function<void(HWND)>> handlers_;
};

// Record makers: cleared, then filled.
inline OBJHEADER header(const char* type, const char* name, const char* descr = "") {
  OBJHEADER h;
  memset(&h, 0, sizeof h);
  strcpy(h.szProduct, "Editor");
  strcpy(h.szLevel, "2.1");
  strcpy(h.szType, type);
  strcpy(h.szName, name);
  strcpy(h.szDescription, descr);
  return h;
}
inline PCASEREC new_case(const char* name) {
  PCASEREC pc = (PCASEREC)calloc(1, sizeof(CASEREC));
  pc->hdr = header("CASE", name);
  pc->usConfirmStyle = CONFIRM_NONE;
  pc->usBitmapStyle = BITMAP_NONE;
  return pc;
}

}  // namespace storetest

#endif
