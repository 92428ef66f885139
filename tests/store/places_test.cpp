// The list windows' places in the whole program: a new group's window where
// the tester sees it whole, whatever else is open; a level's windows saved
// where the tester left them and put back there on opening, brought onto a
// smaller client; a level never arranged, or an older file, opened in the
// cascade and saved as it was, byte for byte. Moving a window does not mark
// the level modified: Save keeps the places, Quit asks nothing for them.
#include <algorithm>
#include <array>

#include "app_fixture.h"
#include "klvutils.h"
#include "messages.h"
#include "plfile.h"
#include "store.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Controls of the object editor (257).
constexpr USHORT kEdCreate = 260, kEdTypeCase = 264, kEdName = 265;

class PlacesTest : public AppTest {
 protected:
  static HWND frame_of(HWND list) { return WinQueryWindow(list, QW_PARENT); }
  static SWP pos(HWND frame) {
    SWP s{};
    WinQueryWindowPos(frame, &s);
    return s;
  }
  static bool minimized(HWND frame) { return (WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED) != 0; }
  static bool overlap(const SWP& a, const SWP& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
  }
  static HWND case_list(const char* group) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)group);
    return i < 0 ? NULLHANDLE
                 : reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(pl()->hwndGroups, i))->hwndCaseList;
  }
  // The client's frames, front to back, by title (the hidden all-cases
  // list's left out).
  static std::vector<HWND> stacking() {
    std::vector<HWND> out;
    HENUM e = WinBeginEnumWindows(app()->hwndClient);
    for (HWND h; (h = WinGetNextWindow(e)) != 0;)
      if (WinWindowFromID(h, FID_CLIENT) != pl()->hwndAllCases) out.push_back(h);
    WinEndEnumWindows(e);
    return out;
  }
  static std::vector<std::string> titles(const std::vector<HWND>& frames) {
    std::vector<std::string> out;
    for (HWND h : frames) out.push_back(text_of(h));
    return out;
  }
  static HWND frame_titled(const std::string& title) {
    for (HWND h : stacking())
      if (text_of(h) == title) return h;
    return NULLHANDLE;
  }
  // What a tester sees at a point of a list box: the list box itself when
  // nothing covers it there.
  static HWND seen_at(HWND list, LONG x, LONG y) {
    POINTL pt{x, y};
    WinMapWindowPoints(list, HWND_DESKTOP, &pt, 1);
    return WinWindowFromPoint(HWND_DESKTOP, &pt, TRUE);
  }
  static bool wholly_seen(HWND list) {
    RECTL r{};
    WinQueryWindowRect(list, &r);
    const POINTL kAt[] = {{r.xLeft + 2, r.yBottom + 2},
                          {r.xRight - 3, r.yBottom + 2},
                          {r.xLeft + 2, r.yTop - 3},
                          {r.xRight - 3, r.yTop - 3},
                          {r.xRight / 2, r.yTop / 2}};
    for (const POINTL& p : kAt) {
      HWND h = seen_at(list, p.x, p.y);  // the list box, or its scroll bars
      if (h != list && !WinIsChild(h, list)) return false;
    }
    return true;
  }

  // A click on item i of a list box, as a tester selects it.
  void click_item(HWND list, SHORT i) {
    RECTL r{};
    WinQueryWindowRect(list, &r);
    LONG h = LONG(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMHEIGHT, 0, 0)));
    click(list, 30, r.yTop - 4 - h * i - h / 2);
  }
  // Object > Create in the object editor: a group, or a case of the group
  // selected in the groups list.
  void create(bool fCase, const std::string& name) {
    on_window(257, [this, fCase, name](HWND dlg) {
      if (fCase) click(WinWindowFromID(dlg, kEdTypeCase));
      click(WinWindowFromID(dlg, kEdName));
      type(name);
      click(WinWindowFromID(dlg, kEdCreate));
    });
    command(IDM_CREATE);
  }
  // A group and its first case, made as a tester makes them.
  void new_group_with_case(const std::string& group, const std::string& name) {
    create(false, group);
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)group.c_str());
    ASSERT_GE(i, 0) << group;
    click_item(pl()->hwndGroups, i);
    ASSERT_EQ(pl()->hwndSelList, pl()->hwndGroups);
    create(true, name);
    ASSERT_NE(case_list(group.c_str()), 0u) << group;
  }
  static void put(const char* group, const char* name) {
    PCASEREC pc = (PCASEREC)calloc(1, sizeof(CASEREC));
    strcpy(pc->hdr.szType, "CASE");
    strcpy(pc->hdr.szName, name);
    pc->usConfirmStyle = CONFIRM_NONE;
    pc->usBitmapStyle = BITMAP_NONE;
    USHORT code = 0;
    qroAddCaseToGroup(pl(), group, pc, &code);
    EXPECT_EQ(code, OBJ_OK);
  }
  // The main client's size.
  static RECTL client_rect() {
    RECTL r{};
    WinQueryWindowRect(app()->hwndClient, &r);
    return r;
  }
  // Starts the program again on the first product level, as a tester does
  // the next day.
  void restart() {
    qroAppReset();
    ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  }
};

// Rows: the n-th group made, and the place of the cascade its window takes
// (the clipboard list's window has the first).
struct NewWindow {
  int n;
  LONG k;
};
const NewWindow kNewWindows[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};

TEST_F(PlacesTest, ANewGroupsWindowIsInFrontBelowTheGroupsListAndNothingCoversIt) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  HWND groups = frame_of(pl()->hwndGroups), clip = frame_of(pl()->hwndClipboard);
  // At the start the clipboard list is the cascade's first window, under
  // the groups list and clear of it.
  const LONG y0 = pos(groups).y - 152;
  EXPECT_EQ(pos(clip).x, 30);
  EXPECT_EQ(pos(clip).y, y0);
  EXPECT_FALSE(overlap(pos(clip), pos(groups)));
  for (const NewWindow& row : kNewWindows) {
    std::string g = "Test Group " + std::to_string(row.n);
    SCOPED_TRACE(g);
    ASSERT_NO_FATAL_FAILURE(new_group_with_case(g, "Case " + std::to_string(row.n)));
    HWND w = frame_of(case_list(g.c_str()));
    SWP s = pos(w);
    EXPECT_EQ(s.x, 20 * (row.k + 1) + 10);
    EXPECT_EQ(s.y, y0 - 20 * row.k);
    EXPECT_EQ(s.cx, 200);
    EXPECT_EQ(s.cy, 142);
    EXPECT_TRUE(WinIsWindowVisible(w));
    EXPECT_FALSE(minimized(w));
    // Under the groups list, inside the client.
    EXPECT_LE(s.y + s.cy, pos(groups).y);
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.x + s.cx, client_rect().xRight);
    // Whatever stands in front of it shares no pel with it: the groups list
    // (which has the focus again after the dialog) may, the clipboard list
    // and the other groups' windows are behind it.
    std::vector<HWND> z = stacking();
    auto at = std::find(z.begin(), z.end(), w);
    ASSERT_NE(at, z.end());
    for (auto it = z.begin(); it != at; ++it) EXPECT_FALSE(overlap(pos(*it), s)) << text_of(*it);
    EXPECT_LT(at - z.begin(), std::find(z.begin(), z.end(), clip) - z.begin());
    EXPECT_TRUE(at == z.begin() || (at == z.begin() + 1 && z.front() == groups)) << at - z.begin();
    // What the tester sees: the whole new window, and the groups list with
    // the new group in it.
    EXPECT_TRUE(wholly_seen(case_list(g.c_str())));
    EXPECT_TRUE(wholly_seen(pl()->hwndGroups));
  }
  // One group made twice is refused, as before; its window stays one.
  size_t seen = boxes.size();
  on_window(77, [](HWND box) { WinDismissDlg(box, MBID_OK); });
  create(false, "Test Group 1");
  ASSERT_EQ(boxes.size(), seen + 1);
  EXPECT_EQ(boxes.back().text, "A duplicate Test Group found, the group was not created");
  answer(77, MBID_NO);
  end();
}

TEST_F(PlacesTest, SavedPlacesComeBackOnOpeningEachWindowWhereTheTesterLeftIt) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  put("Login", "Valid user");
  put("Login", "Wrong password");
  put("Printing", "One page");
  put("Search", "Whole words");
  command(IDM_SAVE);
  ASSERT_EQ(pl()->fArranged, 0);
  // The tester arranges them: moved, sized, one minimized, the stacking
  // changed. None of it marks the level modified.
  struct Move {
    const char* title;
    SHORT x, y, cx, cy;
    bool fMinimize;
  };
  const Move kMoves[] = {
      {"Product Level Groups", 300, 330, 420, 160, false},
      {"Clipboard Cases", 560, 20, 180, 120, false},
      {"Login", 20, 40, 260, 250, false},
      {"Printing", 310, 60, 210, 170, true},
      {"Search", 200, 150, 240, 140, false},
  };
  for (const Move& m : kMoves) {
    HWND f = frame_titled(m.title);
    ASSERT_NE(f, 0u) << m.title;
    WinSetWindowPos(f, HWND_TOP, m.x, m.y, m.cx, m.cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER);
    if (m.fMinimize) WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  }
  WinSetWindowPos(frame_titled("Login"), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  pump();
  EXPECT_EQ(pl()->fArranged, 1);
  EXPECT_EQ(pl()->fModified, 0);
  const std::vector<std::string> order = titles(stacking());
  const SWP minimizedAt = pos(frame_titled("Printing"));
  command(IDM_SAVE);
  EXPECT_NE(read("0.PL").find("\"windows\": {"), std::string::npos);
  close_and_run();  // nothing to ask: nothing was changed
  EXPECT_TRUE(boxes.empty());

  ASSERT_NO_FATAL_FAILURE(restart());
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.title);
    HWND f = frame_titled(m.title);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(minimized(f), m.fMinimize);
    EXPECT_EQ(SHORT(WinQueryWindowUShort(f, QWS_XRESTORE)), m.x);
    EXPECT_EQ(SHORT(WinQueryWindowUShort(f, QWS_YRESTORE)), m.y);
    EXPECT_EQ(SHORT(WinQueryWindowUShort(f, QWS_CXRESTORE)), m.cx);
    EXPECT_EQ(SHORT(WinQueryWindowUShort(f, QWS_CYRESTORE)), m.cy);
    if (!m.fMinimize) {
      SWP s = pos(f);
      EXPECT_EQ(s.x, m.x);
      EXPECT_EQ(s.y, m.y);
      EXPECT_EQ(s.cx, m.cx);
      EXPECT_EQ(s.cy, m.cy);
    }
  }
  // The minimized one sits where it sat, and comes back to its place.
  SWP icon = pos(frame_titled("Printing"));
  EXPECT_EQ(icon.x, minimizedAt.x);
  EXPECT_EQ(icon.y, minimizedAt.y);
  EXPECT_EQ(titles(stacking()), order);
  EXPECT_EQ(pl()->fModified, 0);
  picture("places_three_groups_reopened.png");
  WinSetWindowPos(frame_titled("Printing"), 0, 0, 0, 0, 0, SWP_RESTORE);
  SWP back = pos(frame_titled("Printing"));
  EXPECT_EQ(back.x, 310);
  EXPECT_EQ(back.cx, 210);
  // Saved again unchanged, the same file.
  const std::string saved = read("0.PL");
  WinSetWindowPos(frame_titled("Printing"), 0, 0, 0, 0, 0, SWP_MINIMIZE);
  command(IDM_SAVE);
  EXPECT_EQ(read("0.PL"), saved);
  end();
}

TEST_F(PlacesTest, AWindowMovedButNotSavedIsNotKeptAndQuitAsksNothingForIt) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  put("Login", "Valid user");
  command(IDM_SAVE);
  const std::string saved = read("0.PL");
  const SWP cascaded = pos(frame_of(case_list("Login")));
  WinSetWindowPos(frame_of(case_list("Login")), 0, 400, 30, 300, 200, SWP_MOVE | SWP_SIZE);
  EXPECT_EQ(pl()->fModified, 0);
  close_and_run();  // no question: the file is left as it was
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read("0.PL"), saved);
  ASSERT_NO_FATAL_FAILURE(restart());
  SWP s = pos(frame_of(case_list("Login")));
  EXPECT_EQ(s.x, cascaded.x);
  EXPECT_EQ(s.y, cascaded.y);
  EXPECT_EQ(s.cx, 200);
  // A change to the level together with a move: Quit asks, Yes keeps both.
  put("Login", "Wrong password");
  WinSetWindowPos(frame_of(case_list("Login")), 0, 400, 30, 300, 200, SWP_MOVE | SWP_SIZE);
  answer(77, MBID_YES);
  close_and_run();
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(restart());
  s = pos(frame_of(case_list("Login")));
  EXPECT_EQ(s.x, 400);
  EXPECT_EQ(s.cy, 200);
  end();
}

TEST_F(PlacesTest, AnOlderFileOpensInTheCascadeAndIsSavedAsItWasByteForByte) {
  // A level as an earlier version wrote it: Smoke and Printing with cases,
  // Empty without.
  const std::string before = read_file((fs::path(STORE_DATA_DIR) / "saved-before-settings.PL").string());
  ASSERT_FALSE(before.empty());
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  write("0.PL", before);
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  EXPECT_EQ(pl()->fArranged, 0);
  const LONG y0 = pos(frame_of(pl()->hwndGroups)).y - 152;
  std::vector<HWND> z = stacking();
  std::vector<HWND> cascaded;
  for (HWND h : z)
    if (h != frame_of(pl()->hwndGroups)) cascaded.push_back(h);
  ASSERT_EQ(cascaded.size(), 3u);  // the clipboard's, Smoke's, Printing's
  // The cascade's places in the order it took them: the stacking reversed.
  // The clipboard list's first, at the back; each group's window in front
  // of the one before, as when they were made.
  std::reverse(cascaded.begin(), cascaded.end());
  EXPECT_EQ(titles(cascaded), (std::vector<std::string>{"Clipboard Cases", "Smoke", "Printing"}));
  for (size_t k = 0; k < cascaded.size(); ++k) {
    SWP s = pos(cascaded[k]);
    EXPECT_EQ(s.x, 30 + 20 * LONG(k)) << text_of(cascaded[k]);
    EXPECT_EQ(s.y, y0 - 20 * LONG(k)) << text_of(cascaded[k]);
    EXPECT_EQ(s.cx, 200);
    EXPECT_EQ(s.cy, 142);
  }
  // Never arranged, it is saved exactly as it was read.
  command(IDM_SAVE);
  EXPECT_EQ(read("0.PL"), before);
  // Cascade All and a resize of the main window are the program's own
  // arrangement: still nothing to save.
  command(IDM_CASCADEALL);
  SWP m = pos(app()->hwndFrame);
  WinSetWindowPos(app()->hwndFrame, 0, 0, 0, SHORT(m.cx - 40), SHORT(m.cy - 30), SWP_SIZE);
  pump();
  EXPECT_EQ(pl()->fArranged, 0);
  command(IDM_SAVE);
  EXPECT_EQ(read("0.PL"), before);
  end();
}

// Rows: a window's place as a bigger screen saved it, and where it must be
// on this one's client (w, h: the client's width and height).
struct OffScreen {
  const char* what;
  LONG x, y, cx, cy;
  std::function<std::array<LONG, 4>(LONG w, LONG h)> expected;
};

TEST_F(PlacesTest, PlacesOffTheClientAreBroughtWhollyOntoIt) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  put("Far right", "a");
  put("Far up", "b");
  put("Below", "c");
  put("Too wide", "d");
  command(IDM_SAVE);
  const LONG cxBefore = client_rect().xRight;
  const OffScreen kRows[] = {
      {"Far right", 1500, 100, 200, 142,
       [](LONG w, LONG) {
         return std::array<LONG, 4>{w - 200, 100, 200, 142};
       }},
      {"Far up", 40, 1100, 200, 142,
       [](LONG, LONG h) {
         return std::array<LONG, 4>{40, h - 142, 200, 142};
       }},
      {"Below", -300, -500, 250, 150,
       [](LONG, LONG) {
         return std::array<LONG, 4>{0, 0, 250, 150};
       }},
      {"Too wide", 100, 10, 2400, 1600,
       [](LONG w, LONG h) {
         return std::array<LONG, 4>{0, 0, w, h};
       }},
      {"Clipboard Cases", 1700, 1000, 200, 142,
       [](LONG w, LONG h) {
         return std::array<LONG, 4>{w - 200, h - 142, 200, 142};
       }},
  };
  // The file as a bigger screen left it.
  PLDATA data;
  std::string why;
  ASSERT_EQ(qroReadPlData(path("0.PL").c_str(), &data, &why), QRO_FILE_OK) << why;
  SHORT z = 0;
  for (const OffScreen& r : kRows) {
    WINPLACE p{1, 0, SHORT(r.x), SHORT(r.y), SHORT(r.cx), SHORT(r.cy), z++, 0};
    if (strcmp(r.what, "Clipboard Cases") == 0) data.placeClipboard = p;
    for (PLDATAGROUP& g : data.groups)
      if (strcmp(g.rec.hdr.szName, r.what) == 0) g.rec.place = p;
  }
  ASSERT_TRUE(qroWritePlData(path("0.PL").c_str(), data));
  // Opened again through Product-Level > Open.
  on_window(256, open_entry(0));
  command(IDM_OPEN);
  ASSERT_NE(pl(), nullptr);
  ASSERT_EQ(pl()->fArranged, 1);
  const RECTL now = client_rect();
  for (const OffScreen& r : kRows) {
    SCOPED_TRACE(r.what);
    SWP s = pos(frame_titled(r.what));
    auto e = r.expected(now.xRight, now.yTop);
    EXPECT_EQ((std::array<LONG, 4>{s.x, s.y, s.cx, s.cy}), e);
    EXPECT_GE(s.x, 0);
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.x + s.cx, now.xRight);
    EXPECT_LE(s.y + s.cy, now.yTop);
  }
  EXPECT_EQ(cxBefore + 1, now.xRight);  // the opening's one pel more
  end();
}

}  // namespace
}  // namespace apptest
