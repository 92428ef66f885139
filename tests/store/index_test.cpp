// The name index of the groups list and the all-cases list: after every step
// of each edit sequence below, made through the store's own operations (and
// some straight on the lists), qroFindName gives for every name exactly what
// a search from the start of the list gives; a change made past the index
// is caught by its checks; a group's own case list keeps its walk.
#include <set>

#include "index.h"
#include "store_fixture.h"
#include "state.h"
#include "klvutils.h"
#include "store.h"

namespace storetest {
namespace {

// Controls of the rename dialog (261).
constexpr USHORT kRenameDialog = 261, kRnChange = 294, kRnGlobal = 295, kRnNewName = 298;

class IndexTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    write_file(data / "0.PL", "");
    ASSERT_NE(open_level("0.PL"), nullptr);
    // Questions (cut) are answered yes, reports (export, import) read.
    on_active(77, [](HWND box) { WinDismissDlg(box, MBID_YES); });
    keep_boxes(1, &reports);
  }
  void TearDown() override {
    StoreTest::TearDown();
    for (void* p : orphans) free(p);
  }

 public:
  PPLOBJECT ppl() { return qroApp()->pCurrentPL; }

  // ---- The steps ----

  void put(const char* group, const char* name) {
    USHORT code = 0;
    PCASEREC pc = new_case(name);
    qroAddCaseToGroup(ppl(), group, pc, &code);
    ASSERT_EQ(code, OBJ_OK) << group << " / " << name;
  }
  // One more reference to an existing case in a group's own list.
  void refer(const char* group, const char* name) {
    PGROUPREC pg = group_rec(group);
    ASSERT_NE(pg, nullptr);
    ASSERT_NE(pg->hwndCaseList, 0u);
    LST_INSERT(pg->hwndCaseList, LIT_END, (PSZ)name);
  }
  void create_group(const char* name) {
    OBJHEADER h = header("GROUP", name);
    USHORT code = 0;
    ASSERT_NE(qroCreateGroup(ppl(), &h, &code), nullptr) << name;
  }
  void remove(const char* group, const char* name) {
    USHORT code = 0;
    qroRemoveCaseFromGroup(ppl(), group, name, &code);
    ASSERT_EQ(code, OBJ_OK) << group << " / " << name;
  }
  void delete_group(const char* name) {
    USHORT code = 0;
    qroDeleteGroup(ppl(), name, &code);
    ASSERT_EQ(code, OBJ_OK) << name;
  }
  // The selection as a user makes it: items selected, the list focused, and
  // the product level told as the main window tells it (LSTN_SELECT).
  void select(HWND list, std::vector<SHORT> indexes) {
    LST_SELECTITEM(list, LIT_NONE, FALSE);
    for (SHORT i : indexes) LST_SELECTITEM(list, i, TRUE);
    WinSetFocus(HWND_DESKTOP, list);
    pump();
    qroGetSelection(&ppl()->hwndSelList, &ppl()->sSelKind, &ppl()->sSelIndex, ppl()->szSelName);
  }
  HWND case_list(const char* group) {
    PGROUPREC pg = group_rec(group);
    return pg ? pg->hwndCaseList : NULLHANDLE;
  }
  // Rename (5014) of the selected item through dialog 261; fGlobal picks
  // "every list" for a case that more than one group holds.
  void rename(const char* name, BOOL fGlobal = FALSE) {
    on_active(kRenameDialog, [name, fGlobal](HWND dlg) {
      WinSetDlgItemText(dlg, kRnNewName, (PSZ)name);
      if (fGlobal) WinSendDlgItemMsg(dlg, kRnGlobal, BM_SETCHECK, MPFROMSHORT(1), 0);
      WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(kRnChange), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    qroRenameObject(ppl());
  }
  void rename_group(SHORT index, const char* name) {
    select(ppl()->hwndGroups, {index});
    rename(name);
  }
  void rename_case(const char* group, SHORT index, const char* name, BOOL fGlobal = FALSE) {
    select(case_list(group), {index});
    rename(name, fGlobal);
  }
  void cut_cases(const char* group, std::vector<SHORT> indexes) {
    select(case_list(group), indexes);
    qroCutCopy(ppl(), TRUE);
  }
  void copy_cases(const char* group, std::vector<SHORT> indexes) {
    select(case_list(group), indexes);
    qroCutCopy(ppl(), FALSE);
  }
  void cut_groups(std::vector<SHORT> indexes) {
    select(ppl()->hwndGroups, indexes);
    qroCutCopy(ppl(), TRUE);
  }
  // Paste (5013) into a group's case list, in front of its item `before`
  // or at its end.
  void paste(const char* group, SHORT before = LIT_NONE) {
    select(case_list(group), before >= 0 ? std::vector<SHORT>{before} : std::vector<SHORT>{});
    USHORT code = 0;
    qroPaste(ppl(), &code);
    ASSERT_EQ(code, OBJ_OK);
  }
  // Export (5101) of every group: the focus on no list.
  void export_all() {
    fs::create_directories(data / "EXPORT");
    WinSetFocus(HWND_DESKTOP, client);
    pump();
    qroExport(ppl());
  }
  void import_set() {
    WinSetFocus(HWND_DESKTOP, ppl()->hwndGroups);
    pump();
    qroImport(ppl());
  }
  // Both lists emptied under their records, as a failed load empties them;
  // the records and case list windows are the test's to free.
  void empty_lists() {
    for (SHORT i = 0, n = LST_SIZE(ppl()->hwndGroups); i < n; ++i)
      if (PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(ppl()->hwndGroups, i))
        if (pg->hwndCaseList) LST_DESTROY(pg->hwndCaseList);
    for (HWND list : {ppl()->hwndGroups, ppl()->hwndAllCases}) {
      for (SHORT i = 0, n = LST_SIZE(list); i < n; ++i) orphans.push_back((void*)LST_GETTAGDATA(list, i));
      WinSendMsg(list, LM_DELETEALL, 0, 0);
    }
  }
  // Save and close, then open the same data file again.
  void close_and_open() {
    HWND groups = ppl()->hwndGroups, all = ppl()->hwndAllCases;
    qroClosePL(client, TRUE);
    EXPECT_FALSE(qroHasIndex(groups));
    EXPECT_FALSE(qroHasIndex(all));
    ASSERT_NE(open_level("0.PL"), nullptr);
  }

  // ---- The check ----

  // The texts of a list's items, whole.
  static std::vector<std::string> texts(HWND list) {
    std::vector<std::string> v;
    for (SHORT i = 0, n = LST_SIZE(list); i < n; ++i) {
      char buf[LIST_MAXTEXT + 1] = {};
      LST_FINDTEXT(list, i, sizeof buf, buf);
      v.push_back(buf);
    }
    return v;
  }

  // The first item of the name in the list, as a walk from the start finds it.
  static SHORT walk(const std::vector<std::string>& texts, const std::string& name) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == name) return SHORT(i);
    return LIT_NONE;
  }
  // Every name the product level's lists hold now or held before, and a few
  // that no list ever holds.
  void check(const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<HWND> all{ppl()->hwndGroups, ppl()->hwndAllCases, ppl()->hwndClipboard};
    for (SHORT i = 0, n = LST_SIZE(ppl()->hwndGroups); i < n; ++i)
      if (const GROUPREC* pg = (const GROUPREC*)LST_GETTAGDATA(ppl()->hwndGroups, i))
        if (pg->hwndCaseList) all.push_back(pg->hwndCaseList);
    for (HWND list : all)
      for (const std::string& s : texts(list)) seen.insert(s);
    for (HWND list : {ppl()->hwndGroups, ppl()->hwndAllCases}) {
      ASSERT_TRUE(qroHasIndex(list));
      std::vector<std::string> now = texts(list);
      for (const std::string& name : seen)
        EXPECT_EQ(qroFindName(list, name.c_str()), walk(now, name))
            << "'" << name << "' in " << frame_title(list);
    }
  }

  std::set<std::string> seen{"", "Nowhere", "a", "A1 ", std::string(QRO_CCHNAME - 1, 'x')};
  std::vector<std::string> reports;
  std::vector<void*> orphans;

 protected:
  PGROUPREC group_rec(const char* group) {
    SHORT i = LST_FIND(ppl()->hwndGroups, LIT_FIRST, (PSZ)group);
    return i < 0 ? nullptr : (PGROUPREC)LST_GETTAGDATA(ppl()->hwndGroups, i);
  }
};

struct Step {
  const char* what;
  std::function<void(IndexTest&)> run;
};
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// Every sequence starts from groups A (A1, A2, S), B (B1, S) and C (C1,
// C2, C3): S is held by two groups.
void seed(IndexTest& t) {
  t.put("A", "A1");
  t.put("A", "A2");
  t.put("A", "S");
  t.put("B", "B1");
  t.refer("B", "S");
  t.put("C", "C1");
  t.put("C", "C2");
  t.put("C", "C3");
}

const Sequence kSequences[] = {
    {"Insert",
     {{"cases appended", [](IndexTest& t) { t.put("B", "B2"); }},
      {"a group in front of the selected one",
       [](IndexTest& t) {
         t.select(t.ppl()->hwndGroups, {1});
         t.create_group("AB");
       }},
      {"a new group at the front for a new case",
       [](IndexTest& t) {
         t.select(t.ppl()->hwndGroups, {0});
         t.put("Z", "Z1");
       }},
      {"groups appended",
       [](IndexTest& t) {
         LST_SELECTITEM(t.ppl()->hwndGroups, LIT_NONE, FALSE);
         t.create_group("D");
         t.create_group("E");
       }}}},
    {"Delete",
     {{"a case from the middle", [](IndexTest& t) { t.remove("A", "A2"); }},
      {"the last case", [](IndexTest& t) { t.remove("C", "C3"); }},
      {"the first case", [](IndexTest& t) { t.remove("A", "A1"); }},
      {"one of two references (the case stays)", [](IndexTest& t) { t.remove("A", "S"); }},
      {"the last reference", [](IndexTest& t) { t.remove("B", "S"); }},
      {"the middle group with its cases", [](IndexTest& t) { t.delete_group("B"); }},
      {"every group",
       [](IndexTest& t) {
         t.delete_group("A");
         t.delete_group("C");
       }}}},
    {"RenameToADuplicateGroupName",
     {{"the last group takes the first one's name",
       [](IndexTest& t) {
         t.rename_group(2, "A");
         EXPECT_EQ(t.texts(t.ppl()->hwndGroups), (std::vector<std::string>{"A", "B", "A"}));
       }},
      {"a group in front of both takes it too", [](IndexTest& t) { t.rename_group(1, "A"); }},
      {"the first of three renamed away", [](IndexTest& t) { t.rename_group(0, "Q"); }},
      {"the first of two deleted (by name)", [](IndexTest& t) { t.delete_group("A"); }},
      {"the last one deleted", [](IndexTest& t) { t.delete_group("A"); }},
      {"a case put into a group of a name two groups had", [](IndexTest& t) { t.put("Q", "Q1"); }}}},
    {"RenameCases",
     {{"a case of one group", [](IndexTest& t) { t.rename_case("C", 1, "C2 new"); }},
      {"a shared case in every list", [](IndexTest& t) { t.rename_case("B", 1, "Shared", TRUE); }},
      {"a shared case split off in one group",
       [](IndexTest& t) {
         t.rename_case("A", 2, "Split");
         EXPECT_EQ(t.texts(t.ppl()->hwndAllCases),
                   (std::vector<std::string>{"A1", "A2", "Shared", "B1", "C1", "C2 new", "C3", "Split"}));
       }},
      {"a case back to an old name", [](IndexTest& t) { t.rename_case("C", 1, "C2"); }}}},
    {"CutCopyPaste",
     {{"cases cut",
       [](IndexTest& t) {
         t.cut_cases("A", {0, 1});
       }},
      {"pasted in front of another group's first case", [](IndexTest& t) { t.paste("C", 0); }},
      {"copied and pasted at the end",
       [](IndexTest& t) {
         t.copy_cases("C", {0, 3});
         t.paste("B");
       }},
      {"a shared case cut from one group", [](IndexTest& t) { t.cut_cases("B", {1}); }},
      {"groups cut",
       [](IndexTest& t) {
         t.cut_groups({0, 2});
       }},
      {"the clipboard pasted where its cases are gone", [](IndexTest& t) { t.paste("B"); }}}},
    {"ExportAndImport",
     {{"exported",
       [](IndexTest& t) {
         t.export_all();
         ASSERT_EQ(t.reports.size(), 1u);
         EXPECT_NE(t.reports[0].find("Exported 3 group(s) and 7 case(s)"), std::string::npos);
       }},
      {"every group deleted",
       [](IndexTest& t) {
         for (const char* g : {"A", "B", "C"}) t.delete_group(g);
       }},
      {"a group of another name first", [](IndexTest& t) { t.put("Before", "Before 1"); }},
      {"imported in front of the selected group",
       [](IndexTest& t) {
         t.select(t.ppl()->hwndGroups, {0});
         t.import_set();
         ASSERT_EQ(t.reports.size(), 2u);
         EXPECT_NE(t.reports[1].find("Imported 3 group(s)"), std::string::npos);
         EXPECT_EQ(LST_SIZE(t.ppl()->hwndAllCases), 8);
       }},
      {"imported again: refused as a clash", [](IndexTest& t) { t.import_set(); }}}},
    {"CloseAndOpen",
     {{"closed with its changes saved and opened again", [](IndexTest& t) { t.close_and_open(); }},
      {"changed after the open",
       [](IndexTest& t) {
         t.remove("A", "A2");
         t.rename_group(0, "C");
       }},
      {"closed and opened again, two groups of one name kept", [](IndexTest& t) { t.close_and_open(); }},
      {"the first of them deleted", [](IndexTest& t) { t.delete_group("C"); }}}},
    {"StraightOnTheLists",
     // Changes made by LST_ calls and list box messages, not by the store:
     // the index follows them all the same.
     {{"a duplicate case name at the end and at the front",
       [](IndexTest& t) {
         LST_INSERT(t.ppl()->hwndAllCases, LIT_END, (PSZ) "A2");
         LST_INSERT(t.ppl()->hwndAllCases, 0, (PSZ) "C1");
       }},
      {"the first of two deleted, then the second of two",
       [](IndexTest& t) {
         LST_DELETE(t.ppl()->hwndAllCases, 0);
         LST_DELETE(t.ppl()->hwndAllCases, SHORT(LST_SIZE(t.ppl()->hwndAllCases) - 1));
       }},
      {"texts set, one to its own text",
       [](IndexTest& t) {
         LST_SETTEXT(t.ppl()->hwndGroups, 1, (PSZ) "C");
         LST_SETTEXT(t.ppl()->hwndGroups, 2, (PSZ) "C");
         LST_SETTEXT(t.ppl()->hwndAllCases, 0, (PSZ) "C3");
       }},
      {"inserted sorted and past the end",
       [](IndexTest& t) {
         LST_INSERT(t.ppl()->hwndGroups, LIT_SORTASCENDING, (PSZ) "0");
         LST_INSERT(t.ppl()->hwndGroups, 100, (PSZ) "A");
       }},
      {"a text longer than the list keeps",
       [](IndexTest& t) {
         std::string s(LIST_MAXTEXT + 5, 'y');
         LST_INSERT(t.ppl()->hwndGroups, 0, (PSZ)s.c_str());
         t.seen.insert(s);
         t.seen.insert(s.substr(0, LIST_MAXTEXT));
       }},
      {"bad indexes refused",
       [](IndexTest& t) {
         EXPECT_EQ(LST_DELETE(t.ppl()->hwndGroups, 999), LIT_ERROR);
         EXPECT_FALSE(LST_SETTEXT(t.ppl()->hwndAllCases, -5, (PSZ) "A1"));
       }}}},
    {"Emptied",
     {{"both lists emptied as a failed load empties them", [](IndexTest& t) { t.empty_lists(); }},
      {"filled again", [](IndexTest& t) { t.put("New", "N1"); }}}},
};

class IndexSequenceTest : public IndexTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(IndexSequenceTest, EveryNameIsFoundWhereAWalkFromTheStartFindsIt) {
  seed(*this);
  check("seeded");
  for (const Step& s : GetParam().steps) {
    ASSERT_NO_FATAL_FAILURE(s.run(*this)) << s.what;
    ASSERT_NO_FATAL_FAILURE(check(s.what));
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, IndexSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& p) { return p.param.name; });

// Changes made under the index, straight to the list box's own procedure,
// as a missed update would be: one that changes the list's size or the text
// of the item the index answers is caught at the next lookup, and the index
// is built again.
TEST_F(IndexTest, AChangePastTheIndexToTheSizeOrTheAnsweredItemIsCaught) {
  seed(*this);
  // The list box procedure under the index: that of a fresh list box.
  HWND fresh = LST_CREATE(client, (PSZ) "fresh", 0, 0, 50, 50, 3, FALSE);
  PFNWP plain = WinSubclassWindow(fresh, WinDefWindowProc);
  WinSubclassWindow(fresh, plain);
  LST_DESTROY(fresh);
  // The first item goes; its record is the test's to free.
  auto drop_first = [this](HWND l) {
    orphans.push_back((void*)LST_GETTAGDATA(l, 0));
    LST_DELETE(l, 0);
  };
  struct Row {
    const char* what;
    std::function<void(HWND)> change;
    const char* probe;  // looked up first
  };
  const Row kRows[] = {
      {"an item deleted in front of the answer", drop_first, "C1"},
      {"an item put in front of the answer", [](HWND l) { LST_INSERT(l, 0, (PSZ) "X"); }, "C2"},
      {"the answered item's text changed",
       [](HWND l) { LST_SETTEXT(l, LST_FIND(l, LIT_FIRST, (PSZ) "B1"), (PSZ) "Y"); }, "B1"},
      {"one item out, another in, both in front of the answer",
       [&](HWND l) {
         drop_first(l);
         LST_INSERT(l, 1, (PSZ) "Z");
       },
       "A2"},
  };
  HWND all = ppl()->hwndAllCases;
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    ASSERT_GE(qroFindName(all, r.probe), 0);  // the index is up to date first
    PFNWP index = WinSubclassWindow(all, plain);
    r.change(all);
    WinSubclassWindow(all, index);
    EXPECT_EQ(qroFindName(all, r.probe), walk(texts(all), r.probe));
    check(r.what);
  }
}

TEST_F(IndexTest, OnlyTheTwoListsHaveAnIndexAndAListHasOneOnce) {
  seed(*this);
  refer("B", "B1");  // a group's case list may repeat a name
  HWND b = case_list("B");
  EXPECT_FALSE(qroHasIndex(b));
  EXPECT_FALSE(qroHasIndex(ppl()->hwndClipboard));
  for (const char* name : {"B1", "S", "A1", "Nowhere"})
    EXPECT_EQ(qroFindName(b, name), LST_FIND(b, LIT_FIRST, (PSZ)name)) << name;
  // LST_FIND's answers where there is no list or no name.
  EXPECT_EQ(qroFindName(NULLHANDLE, "A1"), LIT_ERROR);
  EXPECT_EQ(qroFindName(ppl()->hwndGroups, nullptr), LIT_ERROR);
  EXPECT_FALSE(qroIndexList(NULLHANDLE));
  // A second index on a list is the first one: the list goes on working.
  EXPECT_TRUE(qroIndexList(ppl()->hwndGroups));
  put("D", "D1");
  EXPECT_EQ(items(ppl()->hwndGroups), (std::vector<std::string>{"A", "B", "C", "D"}));
  check("indexed twice");
  // A list that has items when it gets its index is read at the first lookup.
  EXPECT_TRUE(qroIndexList(b));
  EXPECT_EQ(qroFindName(b, "B1"), 0);
  EXPECT_EQ(qroFindName(b, "S"), 1);
  LST_DELETE(b, 0);
  EXPECT_EQ(qroFindName(b, "B1"), 1);
}

}  // namespace
}  // namespace storetest
