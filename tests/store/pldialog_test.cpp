// Dialog 256, "Operate on Product Levels", driven as a user drives it on the
// headless desktop: its three states, Create, Delete and Open with
// QUINTARO.PL's exact bytes, the refusals, hide mode, and a product-level
// list that cannot be read. Pictures of the three states go into the build
// tree.
#include "plfile.h"
#include "store_fixture.h"

namespace storetest {
namespace {

const char kTitle[] = "QUINTARO 3.00 - Operate on Product Levels";

class PlDialogTest : public StoreTest {
 protected:
  // Runs the dialog; `drive` runs once, when it first becomes active.
  USHORT choose(std::function<void(HWND)> drive, PLENTRY* pentry = nullptr) {
    PLENTRY local;
    memset(&local, 0, sizeof local);
    if (!pentry) pentry = &local;
    auto pending = std::make_shared<std::function<void(HWND)>>(std::move(drive));
    on_active(256, [pending](HWND dlg) {
      auto d = std::move(*pending);
      *pending = nullptr;
      if (d) d(dlg);
    });
    return qroChooseProductLevel(pentry, client);
  }

  static HWND item(HWND dlg, USHORT id) { return WinWindowFromID(dlg, id); }
  static bool checked(HWND dlg, USHORT id) {
    return SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0)) == 1;
  }
  static std::vector<std::string> list_items(HWND dlg) {
    std::vector<std::string> v;
    HWND lb = item(dlg, 256);
    for (SHORT i = 0, n = SHORT1FROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, 0, 0)); i < n; ++i) {
      char buf[100] = {};
      WinSendMsg(lb, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
      v.push_back(buf);
    }
    return v;
  }
  // The state as the user sees it: which button is checked, the OK text,
  // whether the fields take input.
  struct State {
    int checked;  // 0 Open, 1 Create, 2 Delete, -1 none
    std::string ok;
    bool fields;
    bool operator==(const State& o) const { return checked == o.checked && ok == o.ok && fields == o.fields; }
  };
  static State state(HWND dlg) {
    State s{-1, text_of(item(dlg, 262)),
            WinIsWindowEnabled(item(dlg, 257)) && WinIsWindowEnabled(item(dlg, 258))};
    for (int i = 0; i < 3; ++i)
      if (checked(dlg, USHORT(259 + i))) s.checked = s.checked == -1 ? i : 9;
    return s;
  }

  void type_into(HWND dlg, USHORT id, const std::string& text) {
    click(item(dlg, id));
    type(text);
  }
  void create(HWND dlg, const std::string& product, const std::string& level) {
    click(item(dlg, 260));
    WinSetDlgItemText(dlg, 257, (PSZ) "");
    WinSetDlgItemText(dlg, 258, (PSZ) "");
    type_into(dlg, 257, product);
    type_into(dlg, 258, level);
    press(SC_NEWLINE);
  }
  // A click on item i of the dialog's list.
  void select(HWND dlg, SHORT i) { click_item(item(dlg, 256), i); }

  std::vector<PLENTRY> pl_list() {
    std::vector<PLENTRY> v;
    std::string why;
    EXPECT_EQ(qroReadPlList(qroApp()->szPlFile, &v, &why), QRO_FILE_OK) << why;
    return v;
  }
  void write_pl_list(const std::vector<std::array<const char*, 3>>& entries) {
    std::vector<PLENTRY> v;
    for (auto& e : entries) {
      PLENTRY p;
      memset(&p, 0, sizeof p);
      strcpy(p.szProduct, e[0]);
      strcpy(p.szLevel, e[1]);
      strcpy(p.szAttachFile, e[2]);
      v.push_back(p);
      write_file(data / e[2], "");
    }
    ASSERT_TRUE(qroWritePlList(qroApp()->szPlFile, v));
  }
};

TEST_F(PlDialogTest, CreateIntoAnEmptyDirectoryWritesOneEntryOf308BytesAndAnEmptyDataFile) {
  PLENTRY chosen;
  memset(&chosen, 0x5A, sizeof chosen);
  PLENTRY before = chosen;
  USHORT r = choose(
      [&](HWND dlg) {
        // No QUINTARO.PL: the Create state, focus on its button.
        EXPECT_EQ(text_of(dlg), "No Product Levels exist currently");
        EXPECT_EQ(state(dlg), (State{1, "~Create", true}));
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), item(dlg, 260));
        EXPECT_TRUE(list_items(dlg).empty());
        picture("dialog256_create.png");

        create(dlg, "Editor", "2.1");
        EXPECT_EQ(read_file(data / "QUINTARO.PL").size(), 310u);
        EXPECT_EQ(read_file(data / "0.PL"), "");
        std::vector<PLENTRY> v = pl_list();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_STREQ(v[0].szProduct, "Editor");
        EXPECT_STREQ(v[0].szLevel, "2.1");
        EXPECT_STREQ(v[0].szAttachFile, "0.PL");
        // The list shows it; the state is Open again; the dialog stays.
        EXPECT_EQ(list_items(dlg), std::vector<std::string>{"Editor - 2.1"});
        EXPECT_EQ(state(dlg), (State{0, "~Open", false}));
        EXPECT_EQ(text_of(dlg), kTitle);
        select(dlg, 0);
        picture("dialog256_open.png");

        click(item(dlg, 261));
        EXPECT_EQ(state(dlg), (State{2, "~Delete", false}));
        picture("dialog256_delete.png");
        click(item(dlg, 259));
        EXPECT_EQ(state(dlg), (State{0, "~Open", false}));
        click(item(dlg, DID_CANCEL));
      },
      &chosen);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(memcmp(&chosen, &before, sizeof chosen), 0);  // cancelled: the caller's entry as it was
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "QUINTARO.PL"}));
}

TEST_F(PlDialogTest, CreatingTheSameTwiceGivesTwoEntriesAndBlankFieldsAreRefused) {
  choose([&](HWND dlg) {
    create(dlg, "Editor", "2.1");
    create(dlg, "Editor", "2.1");
    EXPECT_EQ(list_items(dlg), (std::vector<std::string>{"Editor - 2.1", "Editor - 2.1"}));
    std::vector<PLENTRY> v = pl_list();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].szAttachFile, "0.PL");
    EXPECT_STREQ(v[1].szAttachFile, "1.PL");
    const std::string bytes = read_file(data / "QUINTARO.PL");
    EXPECT_EQ(bytes.size(), 618u);
    struct Blank {
      const char *product, *level;
    };
    for (Blank b : {Blank{"   ", "2.1"}, Blank{"Editor", ""}, Blank{"", ""}}) {
      SCOPED_TRACE(std::string("[") + b.product + "] [" + b.level + "]");
      ULONG alarms = HeadlessQueryAlarmCount();
      click(item(dlg, 260));
      WinSetDlgItemText(dlg, 257, (PSZ) "");
      WinSetDlgItemText(dlg, 258, (PSZ) "");
      type_into(dlg, 257, b.product);
      type_into(dlg, 258, b.level);
      press(SC_NEWLINE);
      EXPECT_EQ(text_of(dlg), "The Product and Level cannot be blank");
      EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
      EXPECT_EQ(HeadlessQueryLastAlarm(), WA_ERROR);
      EXPECT_EQ(state(dlg), (State{1, "~Create", true}));
    }
    EXPECT_EQ(read_file(data / "QUINTARO.PL"), bytes);
    EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "1.PL", "QUINTARO.PL"}));
    // The fields take at most 40 and 10 characters.
    type_into(dlg, 257, std::string(45, 'p'));
    type_into(dlg, 258, std::string(15, 'l'));
    press(SC_NEWLINE);
    std::vector<PLENTRY> w = pl_list();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(std::string(w[2].szProduct), std::string(40, 'p'));
    EXPECT_EQ(std::string(w[2].szLevel), std::string(10, 'l'));
    click(item(dlg, DID_CANCEL));
  });
}

TEST_F(PlDialogTest, DeletingTheOnlyEntryLeavesTwoBytesAndRemovesItsDataFile) {
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  std::vector<std::string> asked;
  USHORT answer = MBID_NO;
  on_active(77, [&](HWND box) {
    asked.push_back(all_texts(box));
    WinDismissDlg(box, answer);
  });
  choose([&](HWND dlg) {
    EXPECT_EQ(text_of(dlg), kTitle);
    EXPECT_EQ(state(dlg), (State{0, "~Open", false}));
    // Delete with nothing selected.
    click(item(dlg, 261));
    ULONG alarms = HeadlessQueryAlarmCount();
    click(item(dlg, 262));
    EXPECT_EQ(text_of(dlg), "You must select a Product and Level");
    EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
    EXPECT_TRUE(asked.empty());
    // No: nothing happens.
    select(dlg, 0);
    click(item(dlg, 262));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].substr(0, 23), "Delete a Product-Level|");
    EXPECT_NE(asked[0].find("Confirm deletion of the Editor - 2.1 Product Level"), std::string::npos)
        << asked[0];
    EXPECT_EQ(read_file(data / "QUINTARO.PL").size(), 310u);
    EXPECT_TRUE(fs::exists(data / "0.PL"));
    // Yes.
    answer = MBID_YES;
    click(item(dlg, 262));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(read_file(data / "QUINTARO.PL"), std::string("\0\0", 2));
    EXPECT_FALSE(fs::exists(data / "0.PL"));
    // An empty list from an existing file, not the "No Product Levels" state;
    // the Delete state is kept across the refill.
    EXPECT_TRUE(list_items(dlg).empty());
    EXPECT_EQ(text_of(dlg), kTitle);
    EXPECT_EQ(state(dlg), (State{2, "~Delete", false}));
    click(item(dlg, DID_CANCEL));
  });
}

TEST_F(PlDialogTest, DeletingTheSecondOfThreeKeepsTheOthersInTheirOrder) {
  write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}, {"Editor", "2.2", "2.PL"}});
  on_active(77, [](HWND box) { WinDismissDlg(box, MBID_YES); });
  choose([&](HWND dlg) {
    EXPECT_EQ(list_items(dlg), (std::vector<std::string>{"Editor - 2.1", "Mailer - 1.0", "Editor - 2.2"}));
    click(item(dlg, 261));
    select(dlg, 1);
    click(item(dlg, 262));
    EXPECT_EQ(list_items(dlg), (std::vector<std::string>{"Editor - 2.1", "Editor - 2.2"}));
    click(item(dlg, DID_CANCEL));
  });
  std::vector<PLENTRY> v = pl_list();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_STREQ(v[0].szAttachFile, "0.PL");
  EXPECT_STREQ(v[1].szAttachFile, "2.PL");
  EXPECT_EQ(read_file(data / "QUINTARO.PL").size(), 618u);
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "2.PL", "QUINTARO.PL"}));
}

TEST_F(PlDialogTest, DeletingAProductLevelRemovesItsBackupAndRefusedCopiesAndNothingElse) {
  write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}});
  for (const char* f : {"0.PL.bak", "0.PL.refused-20250131-235959", "0.PL.refused-20250131-235959-2",
                        "1.PL.bak", "1.PL.refused-20250131-235959", "0.PL.refused-notes.txt", "10.PL.bak"})
    write_file(data / f, f);
  on_active(77, [](HWND box) { WinDismissDlg(box, MBID_YES); });
  choose([&](HWND dlg) {
    click(item(dlg, 261));
    select(dlg, 0);
    click(item(dlg, 262));
    EXPECT_EQ(list_items(dlg), std::vector<std::string>{"Mailer - 1.0"});
    click(item(dlg, DID_CANCEL));
  });
  // The other level's files, and a name that is no refused copy, stay.
  EXPECT_EQ(names_in(data.path()),
            (std::vector<std::string>{"0.PL.refused-notes.txt", "1.PL", "1.PL.bak",
                                      "1.PL.refused-20250131-235959", "10.PL.bak", "QUINTARO.PL"}));
}

TEST_F(PlDialogTest, TheOpenProductLevelAndFilesOutsideTheDataDirectoryAreNotDeleted) {
  fs::path outside = data / "sub";
  fs::create_directories(outside);
  write_file(outside / "keep.PL", "keep");
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  std::vector<PLENTRY> v = pl_list();
  PLENTRY odd;
  memset(&odd, 0, sizeof odd);
  strcpy(odd.szProduct, "Odd");
  strcpy(odd.szLevel, "1");
  strcpy(odd.szAttachFile, (outside / "keep.PL").c_str());
  v.push_back(odd);
  ASSERT_TRUE(qroWritePlList(qroApp()->szPlFile, v));
  open_level("0.PL");
  on_active(77, [](HWND box) { WinDismissDlg(box, MBID_YES); });
  choose([&](HWND dlg) {
    click(item(dlg, 261));
    select(dlg, 0);
    ULONG alarms = HeadlessQueryAlarmCount();
    click(item(dlg, 262));
    EXPECT_EQ(text_of(dlg), "The open Product Level cannot be deleted");
    EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
    EXPECT_EQ(list_items(dlg).size(), 2u);
    select(dlg, 1);
    click(item(dlg, 262));
    EXPECT_EQ(list_items(dlg), std::vector<std::string>{"Editor - 2.1"});
    click(item(dlg, DID_CANCEL));
  });
  EXPECT_EQ(pl_list().size(), 1u);
  EXPECT_TRUE(fs::exists(data / "0.PL"));
  EXPECT_EQ(read_file(outside / "keep.PL"), "keep");
}

TEST_F(PlDialogTest, OpenTakesTheSelectedEntryByButtonOrDoubleClick) {
  write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}});
  PLENTRY chosen;
  memset(&chosen, 0, sizeof chosen);
  USHORT r = choose(
      [&](HWND dlg) {
        ULONG alarms = HeadlessQueryAlarmCount();
        click(item(dlg, 262));
        EXPECT_EQ(text_of(dlg), "You must select a Product and Level");
        EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
        select(dlg, 1);
        click(item(dlg, 262));
      },
      &chosen);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(chosen.szProduct, "Mailer");
  EXPECT_STREQ(chosen.szLevel, "1.0");
  EXPECT_STREQ(chosen.szAttachFile, "1.PL");
  // A double click opens at once.
  memset(&chosen, 0, sizeof chosen);
  r = choose(
      [&](HWND dlg) {
        HWND lb = item(dlg, 256);
        RECTL rc{};
        WinQueryWindowRect(lb, &rc);
        LONG h = SHORT1FROMMR(WinSendMsg(lb, LM_QUERYITEMHEIGHT, 0, 0));
        double_click(lb, 20, rc.yTop - 2 - h / 2);
      },
      &chosen);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(chosen.szAttachFile, "0.PL");
  // Esc cancels.
  r = choose([&](HWND) { press(SC_ESCAPE); }, &chosen);
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(chosen.szAttachFile, "0.PL");
}

// What Create made is selected: Open (its button, or Enter, which presses
// the default button) opens it without another click, whatever was
// selected before.
TEST_F(PlDialogTest, CreateSelectsTheNewEntrySoThatOpenOpensIt) {
  write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}});
  for (bool by_button : {true, false}) {
    SCOPED_TRACE(by_button ? "the Open button" : "Enter");
    PLENTRY chosen;
    memset(&chosen, 0, sizeof chosen);
    USHORT r = choose(
        [&](HWND dlg) {
          select(dlg, 0);
          create(dlg, "Viewer", by_button ? "3.0" : "3.1");
          EXPECT_EQ(state(dlg), (State{0, "~Open", false}));
          SHORT last = SHORT(list_items(dlg).size() - 1);
          EXPECT_EQ(SHORT1FROMMR(WinSendMsg(item(dlg, 256), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)),
                    last);
          if (by_button)
            click(item(dlg, 262));
          else
            press(SC_NEWLINE);
          // Still open when Open found nothing selected: cancelled, which fails below.
          if (WinIsWindow(0, dlg) && WinIsWindowVisible(dlg)) click(item(dlg, DID_CANCEL));
        },
        &chosen);
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(chosen.szProduct, "Viewer");
    EXPECT_STREQ(chosen.szLevel, by_button ? "3.0" : "3.1");
    EXPECT_STREQ(chosen.szAttachFile, by_button ? "2.PL" : "3.PL");
  }
}

TEST_F(PlDialogTest, InHideModeTheRequestedOrTheFirstProductLevelOpensAtOnce) {
  write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}});
  qroApp()->fHide = 1;
  struct Case {
    const char *product, *level, *file;
  };
  for (Case c : {Case{"Mailer", "1.0", "1.PL"}, Case{"Mailer", "9.9", "0.PL"}, Case{"", "", "0.PL"},
                 Case{"mailer", "1.0", "0.PL"}}) {
    SCOPED_TRACE(std::string(c.product) + " " + c.level);
    PLENTRY req;
    memset(&req, 0, sizeof req);
    strcpy(req.szProduct, c.product);
    strcpy(req.szLevel, c.level);
    strcpy(req.szAttachFile, "ignored");
    bool shown = false;
    EXPECT_EQ(choose([&](HWND) { shown = true; }, &req), 1);
    EXPECT_STREQ(req.szAttachFile, c.file);
  }
  // Nothing to open: nobody could answer, so the dialog ends as cancelled;
  // hide mode's boxes go to standard error.
  write_pl_list({});
  PLENTRY req;
  memset(&req, 0, sizeof req);
  testing::internal::CaptureStderr();
  EXPECT_EQ(choose([&](HWND) {}, &req), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("QUINTARO Error: There is no product level to open"), std::string::npos) << err;
  fs::remove(qroApp()->szPlFile);
  testing::internal::CaptureStderr();
  EXPECT_EQ(choose([&](HWND) {}, &req), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("There is no product level to open"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(qroApp()->szPlFile));
}

TEST_F(PlDialogTest, AListThatCannotBeReadIsNeverReplaced) {
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  std::string damaged = read_file(data / "QUINTARO.PL");
  damaged[0] = 2;  // two entries claimed, one there
  write_file(data / "QUINTARO.PL", damaged);
  std::vector<std::string> boxes;
  keep_boxes(1, &boxes);
  USHORT r = choose([&](HWND dlg) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, 15), "QUINTARO Error|");
    EXPECT_NE(boxes[0].find("QUINTARO.PL cannot be read: its size (310 bytes) does not match its count of 2"),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(text_of(dlg), "The Product-Level list cannot be read");
    EXPECT_TRUE(list_items(dlg).empty());
    ULONG alarms = HeadlessQueryAlarmCount();
    create(dlg, "New", "1");
    EXPECT_EQ(text_of(dlg), "The Product-Level list cannot be read: nothing created");
    EXPECT_EQ(HeadlessQueryAlarmCount(), alarms + 1);
    click(item(dlg, DID_CANCEL));
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(read_file(data / "QUINTARO.PL"), damaged);
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "QUINTARO.PL"}));
}

TEST_F(PlDialogTest, AListThatCannotBeWrittenCreatesNothing) {
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  const std::string before = read_file(data / "QUINTARO.PL");
  choose([&](HWND dlg) {
    qroFailNextWrite(QRO_FAIL_RENAME);
    create(dlg, "New", "1");
    EXPECT_EQ(text_of(dlg), "The Product-Level list cannot be written: nothing done");
    click(item(dlg, DID_CANCEL));
  });
  EXPECT_EQ(read_file(data / "QUINTARO.PL"), before);
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "QUINTARO.PL"}));
}

}  // namespace
}  // namespace storetest
