// The object editor, rename, cut, copy, paste, import and export, driven
// through the program's commands and dialogs with injected input.
#include <filesystem>

#include "app_fixture.h"
#include "messages.h"
#include "klvutils.h"
#include "store.h"

namespace {

// Controls of the object editor (257) and the rename dialog (261).
constexpr USHORT kEdSave = 260, kEdGroup = 263, kEdCase = 264, kEdName = 265, kEdDescription = 266,
                 kEdRecord = 267;
constexpr USHORT kRnNewName = 298, kRnGlobal = 295, kRnChange = 294;

class ObjectsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  }
  void TearDown() override {
    answer(77, MBID_NO);  // the question about unsaved changes at the end
    AppTest::TearDown();
  }

  // A case record as the store keeps it, with a recording (and a bitmap
  // when `bitmap` is given) of these bytes in the data directory.
  PCASEREC new_case(const std::string& name, const std::string& recording, const std::string& bitmap = "") {
    PCASEREC c = static_cast<PCASEREC>(calloc(1, sizeof(CASEREC)));
    strcpy(c->hdr.szProduct, "Editor");
    strcpy(c->hdr.szLevel, "2.1");
    strcpy(c->hdr.szType, "CASE");
    strcpy(c->hdr.szName, name.c_str());
    strcpy(c->hdr.szDescription, ("about " + name).c_str());
    c->usConfirmStyle = CONFIRM_NONE;
    c->usBitmapStyle = BITMAP_NONE;
    if (!recording.empty()) {
      std::string file = name + ".CSE";
      write(file, recording);
      strcpy(c->hdr.szAttachFile, file.c_str());
      c->fRecorded = 1;
    }
    if (!bitmap.empty()) {
      std::string file = name + ".BMP";
      write(file, bitmap);
      strcpy(c->szBitmapFile1, file.c_str());
      c->usBitmapStyle = BITMAP_COLOR;
    }
    return c;
  }
  void add(const std::string& group, PCASEREC c) {
    USHORT code = 0;
    qroAddCaseToGroup(pl(), group.c_str(), c, &code);
    ASSERT_EQ(code, OBJ_OK);
  }
  // Adds one more reference to an existing case.
  void refer(const std::string& group, const std::string& name) {
    LST_INSERT(case_list(group), LIT_END, (PSZ)name.c_str());
  }

  PGROUPREC group(const std::string& name) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)name.c_str());
    return i < 0 ? nullptr : reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(pl()->hwndGroups, i));
  }
  HWND case_list(const std::string& name) {
    PGROUPREC g = group(name);
    return g ? g->hwndCaseList : NULLHANDLE;
  }
  PCASEREC find_case(const std::string& name) {
    SHORT i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, (PSZ)name.c_str());
    return i < 0 ? nullptr : reinterpret_cast<PCASEREC>(LST_GETTAGDATA(pl()->hwndAllCases, i));
  }
  static std::vector<std::string> items(HWND list) {
    std::vector<std::string> out;
    CHAR sz[64];
    for (SHORT i = 0, n = LST_SIZE(list); i < n; ++i) {
      LST_FINDTEXT(list, i, sizeof sz, sz);
      out.push_back(sz);
    }
    return out;
  }

  // Selects items of a list window and gives it the focus, as a click would.
  void select(HWND list, std::vector<SHORT> indexes) {
    for (SHORT i = 0, n = LST_SIZE(list); i < n; ++i) LST_SELECTITEM(list, i, FALSE);
    for (SHORT i : indexes) LST_SELECTITEM(list, i, TRUE);
    WinSetFocus(HWND_DESKTOP, list);
    pump();
  }

  void set_text(HWND dlg, USHORT id, const std::string& text) {
    WinSetDlgItemText(dlg, id, (PSZ)text.c_str());
  }

 public:
  // For the helpers outside the fixture.
  void click_for(HWND hwnd) { click(hwnd); }
  void type_for(const std::string& text) { type(text); }
  // Lets `ms` of virtual time pass, dispatching what falls due.
  void wait_for(ULONG ms) {
    for (ULONG t = 0; t < ms; t += 50) {
      HeadlessAdvanceClock(50);
      pump();
    }
  }
};

TEST_F(ObjectsTest, CreateMakesAGroupAndThenACaseInTheSelectedGroup) {
  on_window(257, [this](HWND dlg) {
    EXPECT_EQ(text_of(dlg), "Create an Object");
    click(WinWindowFromID(dlg, kEdGroup));
    click(WinWindowFromID(dlg, kEdName));
    type("Smoke");
    click(WinWindowFromID(dlg, kEdSave));
  });
  command(IDM_CREATE);
  PGROUPREC g = group("Smoke");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->hdr.szType, "GROUP");
  EXPECT_EQ(g->hdr.lDataLength, 4);
  EXPECT_EQ(g->hwndCaseList, NULLHANDLE);
  EXPECT_STREQ(g->hdr.szProduct, "Editor");
  EXPECT_STREQ(g->hdr.szLevel, "2.1");

  select(pl()->hwndGroups, {0});
  on_window(257, [this](HWND dlg) {
    click(WinWindowFromID(dlg, kEdCase));
    click(WinWindowFromID(dlg, kEdName));
    type("Login");
    click(WinWindowFromID(dlg, kEdDescription));
    type("first screen");
    click(WinWindowFromID(dlg, kEdSave));
  });
  command(IDM_CREATE);
  PCASEREC c = find_case("Login");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->hdr.szType, "CASE");
  EXPECT_STREQ(c->hdr.szDescription, "first screen");
  EXPECT_EQ(c->fRecorded, 0);
  EXPECT_EQ(items(case_list("Smoke")), std::vector<std::string>{"Login"});
  EXPECT_TRUE(pl()->fModified);
}

TEST_F(ObjectsTest, TheCaseStripIsShownForCasesOnly) {
  SWP group{}, kase{};
  on_window(257, [&](HWND dlg) {
    click(WinWindowFromID(dlg, kEdGroup));
    WinQueryWindowPos(dlg, &group);
    picture("object-editor-group.png");
    click(WinWindowFromID(dlg, kEdCase));
    WinQueryWindowPos(dlg, &kase);
    click(WinWindowFromID(dlg, kEdName));
    type("Login");
    picture("object-editor-case.png");
    click(WinWindowFromID(dlg, DID_CANCEL));
  });
  command(IDM_CREATE);
  EXPECT_EQ(kase.cx - group.cx, 220);
  EXPECT_EQ(find_case("Login"), nullptr);
}

TEST_F(ObjectsTest, SaveAsNewObjectGivesTheNewCaseItsOwnCopiesOfTheFiles) {
  add("G1", new_case("Login", "recording bytes", "bitmap bytes"));
  select(case_list("G1"), {0});
  on_window(257, [this](HWND dlg) {
    EXPECT_EQ(text_of(dlg), "Change an Object");
    set_text(dlg, kEdName, "Login2");
    answer(77, MBID_OK);
    click(WinWindowFromID(dlg, kEdSave));
  });
  command(IDM_PROPERTIES);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Confirm creation of new object");
  EXPECT_EQ(items(case_list("G1")), (std::vector<std::string>{"Login2", "Login"}));
  PCASEREC old = find_case("Login"), copy = find_case("Login2");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(old->hdr.szAttachFile, "Login.CSE");
  EXPECT_STRNE(copy->hdr.szAttachFile, old->hdr.szAttachFile);
  EXPECT_STRNE(copy->szBitmapFile1, old->szBitmapFile1);
  EXPECT_EQ(read(copy->hdr.szAttachFile), "recording bytes");
  EXPECT_EQ(read(copy->szBitmapFile1), "bitmap bytes");
  EXPECT_STREQ(copy->hdr.szDescription, "about Login");
}

// The Record button: the case is saved, the dialog and the main window hide
// while the recording runs, and come back once the stop-record key ends it.
// `finish` is the button that ends the dialog afterwards.
void record_in_editor(ObjectsTest* t, HWND dlg, USHORT finish, bool* hidden, bool* shown) {
  t->click_for(WinWindowFromID(dlg, kEdRecord));
  *hidden = !WinIsWindowVisible(dlg) && qroReplayState()->fRecording;
  t->type_for("ab");
  HeadlessInjectKey(SC_NUMLOCK, TRUE);  // the stop-record key
  HeadlessInjectKey(SC_NUMLOCK, FALSE);
  t->wait_for(1100);  // timer 1 sees the end of the recording
  *shown = WinIsWindowVisible(dlg) && !qroReplayState()->fRecording;
  t->click_for(WinWindowFromID(dlg, finish));
}

TEST_F(ObjectsTest, CancelAfterARecordInCreateModeDeletesTheNewRecording) {
  bool hidden = false, shown = false;
  std::string recording;
  on_window(257, [&](HWND dlg) {
    click(WinWindowFromID(dlg, kEdCase));
    set_text(dlg, kEdName, "Login");
    record_in_editor(this, dlg, DID_CANCEL, &hidden, &shown);
  });
  size_t before =
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  command(IDM_CREATE);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  EXPECT_EQ(find_case("Login"), nullptr);
  // Nothing the dialog made is left: the recording file is gone again.
  EXPECT_EQ(
      size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator())),
      before);
}

TEST_F(ObjectsTest, ARecordThenCreateKeepsTheRecordingInTheNewCase) {
  add("G1", new_case("Other", "x"));
  select(case_list("G1"), {0});
  bool hidden = false, shown = false;
  on_window(257, [&](HWND dlg) {
    click(WinWindowFromID(dlg, kEdCase));
    set_text(dlg, kEdName, "Login");
    record_in_editor(this, dlg, kEdSave, &hidden, &shown);
  });
  command(IDM_CREATE);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  PCASEREC c = find_case("Login");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fRecorded, 1);
  ASSERT_STRNE(c->hdr.szAttachFile, "");
  // "a" and "b" down and up at least: whole 26-byte records.
  EXPECT_GE(file_size(c->hdr.szAttachFile), 4 * 26);
  EXPECT_EQ(file_size(c->hdr.szAttachFile) % 26, 0);
  EXPECT_EQ(items(case_list("G1")), (std::vector<std::string>{"Login", "Other"}));
}

TEST_F(ObjectsTest, LocalRenameOfASharedCaseSplitsOffANewCaseWithItsOwnFiles) {
  add("G1", new_case("Login", "rec", "bmp"));
  add("G2", new_case("Other", "x"));
  refer("G2", "Login");
  select(case_list("G2"), {1});
  on_window(261, [this](HWND dlg) {
    EXPECT_EQ(text_of(dlg), "Rename a Test Case");
    picture("rename-dialog.png");
    set_text(dlg, kRnNewName, "Login B");
    click(WinWindowFromID(dlg, kRnChange));
  });
  command(IDM_RENAME);
  EXPECT_EQ(items(case_list("G1")), std::vector<std::string>{"Login"});
  EXPECT_EQ(items(case_list("G2")), (std::vector<std::string>{"Other", "Login B"}));
  PCASEREC split = find_case("Login B");
  ASSERT_NE(split, nullptr);
  EXPECT_STRNE(split->hdr.szAttachFile, "Login.CSE");
  EXPECT_EQ(read(split->hdr.szAttachFile), "rec");
  EXPECT_EQ(read(split->szBitmapFile1), "bmp");
  EXPECT_NE(find_case("Login"), nullptr);
}

TEST_F(ObjectsTest, GlobalRenameReachesEveryListAndTheClipboard) {
  add("G1", new_case("Login", "rec"));
  add("G2", new_case("Other", "x"));
  refer("G2", "Login");
  select(case_list("G1"), {0});
  command(IDM_COPY);
  ASSERT_EQ(items(pl()->hwndClipboard), std::vector<std::string>{"Login"});
  select(case_list("G1"), {0});
  on_window(261, [this](HWND dlg) {
    set_text(dlg, kRnNewName, "Sign in");
    click(WinWindowFromID(dlg, kRnGlobal));
    click(WinWindowFromID(dlg, kRnChange));
  });
  command(IDM_RENAME);
  EXPECT_EQ(items(case_list("G1")), std::vector<std::string>{"Sign in"});
  EXPECT_EQ(items(case_list("G2")), (std::vector<std::string>{"Other", "Sign in"}));
  EXPECT_EQ(items(pl()->hwndClipboard), std::vector<std::string>{"Sign in"});
  ASSERT_NE(find_case("Sign in"), nullptr);
  EXPECT_STREQ(find_case("Sign in")->hdr.szAttachFile, "Login.CSE");
}

TEST_F(ObjectsTest, RenameToTheNameOfACaseIsRefusedAndChangesNothing) {
  add("G1", new_case("Login", "rec"));
  add("G1", new_case("Logout", "rec2"));
  pl()->fModified = 0;
  select(case_list("G1"), {0});
  on_window(261, [this](HWND dlg) {
    set_text(dlg, kRnNewName, "Logout");
    answer(77, MBID_OK);
    click(WinWindowFromID(dlg, kRnChange));
    click(WinWindowFromID(dlg, DID_CANCEL));
  });
  command(IDM_RENAME);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "A duplicate Test Case found, the case was not created");
  EXPECT_EQ(items(case_list("G1")), (std::vector<std::string>{"Login", "Logout"}));
  EXPECT_FALSE(pl()->fModified);
}

TEST_F(ObjectsTest, CutAndPasteMovesACaseWithItsFiles) {
  add("G1", new_case("Login", "rec", "bmp"));
  add("G2", new_case("Other", "x"));
  select(case_list("G1"), {0});
  answer(77, MBID_YES);
  command(IDM_CUT);
  EXPECT_EQ(find_case("Login"), nullptr);
  EXPECT_TRUE(exists("Login.CSE"));
  select(case_list("G2"), {});
  command(IDM_PASTE);
  EXPECT_EQ(items(case_list("G2")), (std::vector<std::string>{"Other", "Login"}));
  PCASEREC c = find_case("Login");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->hdr.szAttachFile, "Login.CSE");
  EXPECT_STREQ(c->szBitmapFile1, "Login.BMP");
  EXPECT_EQ(read("Login.CSE"), "rec");
}

TEST_F(ObjectsTest, ASecondCutDeletesTheFirstCutCasesFiles) {
  add("G1", new_case("Login", "rec", "bmp"));
  add("G1", new_case("Logout", "rec2"));
  select(case_list("G1"), {0});
  answer(77, MBID_YES);
  command(IDM_CUT);
  select(case_list("G1"), {0});
  answer(77, MBID_YES);
  command(IDM_CUT);
  EXPECT_FALSE(exists("Login.CSE"));
  EXPECT_FALSE(exists("Login.BMP"));
  EXPECT_TRUE(exists("Logout.CSE"));
  EXPECT_EQ(items(pl()->hwndClipboard), std::vector<std::string>{"Logout"});
}

TEST_F(ObjectsTest, CopyThenPasteInsertsInFrontOfTheSelectedItemInClipboardOrder) {
  add("G1", new_case("A", "a"));
  add("G1", new_case("B", "b"));
  add("G2", new_case("X", "x"));
  add("G2", new_case("Y", "y"));
  add("G2", new_case("Z", "z"));
  select(case_list("G1"), {0, 1});
  command(IDM_COPY);
  select(case_list("G2"), {2});
  command(IDM_PASTE);
  EXPECT_EQ(items(case_list("G2")), (std::vector<std::string>{"X", "Y", "A", "B", "Z"}));
  EXPECT_EQ(LST_SIZE(pl()->hwndAllCases), 5);
}

class ExchangeTest : public ObjectsTest {
 protected:
  // Saves, then opens another product level "Other 1.0" (created anew).
  void switch_to_other() {
    command(IDM_SAVE);
    on_window(256, [this](HWND dlg) {
      pl_create(dlg, "Other", "1.0");
      pl_open(dlg);
    });
    command(IDM_OPEN);
    ASSERT_STREQ(pl()->hdr.szProduct, "Other");
    boxes.clear();
  }
  static std::vector<std::string> set_names(const std::string& exportDir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(exportDir))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ExchangeTest, ExportThenImportBringsTheSameGroupsCasesAndFiles) {
  add("G1", new_case("Login", "recording one", "bitmap one"));
  add("G1", new_case("Save", "recording two"));
  add("G2", new_case("Print", "recording three"));
  refer("G2", "Login");
  answer(1, MBID_OK);
  command(IDM_EXPORT);
  ASSERT_EQ(set_names(dir + "EXPORT"), std::vector<std::string>{"Editor-2.1"});
  switch_to_other();
  answer(1, MBID_OK);
  command(IDM_IMPORT);
  EXPECT_EQ(items(pl()->hwndGroups), (std::vector<std::string>{"G1", "G2"}));
  EXPECT_EQ(items(case_list("G1")), (std::vector<std::string>{"Login", "Save"}));
  EXPECT_EQ(items(case_list("G2")), (std::vector<std::string>{"Print", "Login"}));
  struct Expect {
    const char *name, *recording, *bitmap;
  } const kExpect[] = {{"Login", "recording one", "bitmap one"},
                       {"Save", "recording two", nullptr},
                       {"Print", "recording three", nullptr}};
  for (const auto& e : kExpect) {
    SCOPED_TRACE(e.name);
    PCASEREC c = find_case(e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->hdr.szProduct, "Other");
    EXPECT_STRNE(c->hdr.szAttachFile, (std::string(e.name) + ".CSE").c_str());  // new unique names
    EXPECT_EQ(read(c->hdr.szAttachFile), e.recording);
    if (e.bitmap) {
      EXPECT_EQ(read(c->szBitmapFile1), e.bitmap);
    }
    EXPECT_STREQ(c->hdr.szDescription, (std::string("about ") + e.name).c_str());
  }
  EXPECT_TRUE(pl()->fModified);
}

TEST_F(ExchangeTest, AnImportThatClashesChangesNothing) {
  add("G1", new_case("Login", "recording one"));
  answer(1, MBID_OK);
  command(IDM_EXPORT);
  switch_to_other();
  add("Mine", new_case("Login", "mine"));
  auto before = std::filesystem::directory_iterator(dir);
  size_t files = std::distance(before, std::filesystem::directory_iterator());
  answer(77, MBID_OK);
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "A duplicate Test Case found, the case was not created");
  EXPECT_EQ(items(pl()->hwndGroups), std::vector<std::string>{"Mine"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            long(files));
}

TEST_F(ExchangeTest, ADamagedManifestImportsNothingAndAMissingDirectoryIsReported) {
  add("G1", new_case("Login", "recording one"));
  answer(1, MBID_OK);
  command(IDM_EXPORT);
  switch_to_other();
  {
    std::ofstream out(dir + "EXPORT/Editor-2.1/OBJECTS.PL", std::ios::trunc);
    out << "{ \"format\": ";
  }
  answer(1, MBID_OK);
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("is damaged"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 0);

  std::filesystem::remove_all(dir + "EXPORT");
  answer(77, MBID_OK);
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The Import/Export directory does not exist");
}

TEST_F(ExchangeTest, AnImportMissingARecordingIsRefusedWithTheFileMessage) {
  add("G1", new_case("Login", "recording one"));
  answer(1, MBID_OK);
  command(IDM_EXPORT);
  std::filesystem::remove(dir + "EXPORT/Editor-2.1/Login.CSE");
  switch_to_other();
  answer(77, MBID_OK);
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The File was not found");
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 0);
}

}  // namespace
