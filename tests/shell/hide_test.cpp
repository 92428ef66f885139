// Hide mode never waits for a person: every question the program asks takes
// its fixed answer, said on standard error, and the program goes on. One row
// per question, each asked through the real command or dialog; the fixture
// fails any box that comes up on screen.
#include <algorithm>

#include "messages.h"
#include "msgbox.h"
#include "plfile.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;

class HideTest;

struct Question {
  const char* name;
  bool refused;         // the product level opened is read-only
  const char* caption;  // of the question, on standard error
  const char* answer;   // hide mode's
  void (*act)(HideTest*);
  void (*check)(HideTest*);
};

class HideTest : public shelltest::ShellTest, public ::testing::WithParamInterface<Question> {
 public:
  // What the table's steps use.
  using AppTest::app;
  using AppTest::click;
  using AppTest::close_and_run;
  using AppTest::command;
  using AppTest::exists;
  using AppTest::file_size;
  using AppTest::hab;
  using AppTest::on_window;
  using AppTest::pl;
  using AppTest::read;
  using ShellTest::click_item;

  // Editor 2.1 (0.PL: empty, or refused) and Mailer 1.0; Editor is opened,
  // attended, and a group put in; then hide mode is switched on.
  void SetUp() override {
    ShellTest::SetUp();
    write_pl_list({{"Editor", "2.1", "0.PL"}, {"Mailer", "1.0", "1.PL"}});
    if (GetParam().refused) {
      write("0.PL", refused_bytes());
      on_window(1, [this](HWND) { press(SC_NEWLINE); });
    }
    before = read("0.PL");
    ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
    ASSERT_EQ(pl()->fReadOnly, GetParam().refused ? 1 : 0);
    add_group("G1");
  }

  static std::string refused_bytes() {
    PLDATA d;
    strcpy(d.szProduct, "Editor");
    strcpy(d.szLevel, "2.1");
    for (int i = 0; i < 2; ++i) {
      CASEREC c;
      memset(&c, 0, sizeof c);
      strcpy(c.hdr.szType, "CASE");
      strcpy(c.hdr.szName, "Twice");
      c.usConfirmStyle = CONFIRM_NONE;
      c.usBitmapStyle = BITMAP_NONE;
      d.cases.push_back(c);
    }
    return qroFormatPlData(d);
  }
  void hide() { app()->fHide = 1; }
  void open_mailer() {
    hide();
    memset(&app()->RemotePLRequest, 0, sizeof app()->RemotePLRequest);
    strcpy(app()->RemotePLRequest.szProduct, "Mailer");
    strcpy(app()->RemotePLRequest.szLevel, "1.0");
    command(IDM_OPEN);
  }
  bool saved() { return read("0.PL").find("\"G1\"") != std::string::npos; }
  std::vector<std::string> groups() {
    std::vector<std::string> v;
    for (SHORT i = 0, n = LST_SIZE(pl()->hwndGroups); i < n; ++i) {
      char buf[64] = {};
      LST_FINDTEXT(pl()->hwndGroups, i, sizeof buf, buf);
      v.push_back(buf);
    }
    return v;
  }
  // The names of the data directory that begin with 0.PL.
  std::vector<std::string> beside() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("0.PL", 0) == 0) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  std::string before;
};

void expect_refused_file_kept(HideTest* t) {
  EXPECT_TRUE(t->read("0.PL") == t->before);
  EXPECT_EQ(t->beside(), std::vector<std::string>{"0.PL"});
}

const Question kQuestions[] = {
    {"OpenSavesTheChanges", false, "Closing the Editor - 2.1 Product Level", "Yes",
     [](HideTest* t) { t->open_mailer(); },
     [](HideTest* t) {
       EXPECT_TRUE(t->saved());
       EXPECT_STREQ(t->app()->szTitle, "QUINTARO ! - Mailer - 1.0");
     }},
    {"OpenOfARefusedLevelSavesNothing", true, "Closing the Editor - 2.1 Product Level", "No",
     [](HideTest* t) { t->open_mailer(); },
     [](HideTest* t) {
       expect_refused_file_kept(t);
       EXPECT_STREQ(t->app()->szTitle, "QUINTARO ! - Mailer - 1.0");
     }},
    {"QuitSavesTheChanges", false, "Quit QUINTARO", "Yes",
     [](HideTest* t) {
       t->hide();
       t->close_and_run();
     },
     [](HideTest* t) { EXPECT_TRUE(t->saved()); }},
    {"QuitOfARefusedLevelSavesNothing", true, "Quit QUINTARO", "No",
     [](HideTest* t) {
       t->hide();
       t->close_and_run();
     },
     expect_refused_file_kept},
    {"SaveOfARefusedLevelDoesNotStartItAnew", true, "Start the Product Level Anew", "No",
     [](HideTest* t) {
       t->hide();
       t->command(IDM_SAVE);
     },
     [](HideTest* t) {
       expect_refused_file_kept(t);
       EXPECT_EQ(t->pl()->fReadOnly, 1);
       EXPECT_EQ(t->pl()->fModified, 1);
     }},
    {"CutCutsNothing", false, "Cut an Object", "No",
     [](HideTest* t) {
       t->click_item(t->pl()->hwndGroups, 0);
       t->hide();
       t->command(IDM_CUT);
     },
     [](HideTest* t) {
       EXPECT_EQ(t->groups(), std::vector<std::string>{"G1"});
       EXPECT_EQ(LST_SIZE(t->pl()->hwndClipboard), 0);
     }},
    {"DeleteOfAProductLevelDeletesNothing", false, "Delete a Product-Level", "No",
     [](HideTest* t) {
       // Hide mode comes on while the dialog is up, before Delete.
       t->on_window(256, [t](HWND dlg) {
         t->hide();
         t->click(WinWindowFromID(dlg, apptest::kPlDelete));
         WinSendDlgItemMsg(dlg, apptest::kPlList, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
         t->click(WinWindowFromID(dlg, apptest::kPlOk));
         t->app()->fHide = 0;
         t->click(WinWindowFromID(dlg, DID_CANCEL));
       });
       t->command(IDM_OPEN);
     },
     [](HideTest* t) {
       EXPECT_EQ(t->file_size("QUINTARO.PL"), 2 + 2 * 308);
       EXPECT_TRUE(t->exists("1.PL"));
     }},
    {"TheObjectEditorsSaveAsNewIsCancelled", false, "Save As New Object", "Cancel",
     [](HideTest* t) {
       t->click_item(t->pl()->hwndGroups, 0);
       t->on_window(257, [t](HWND dlg) {
         t->hide();
         WinSetDlgItemText(dlg, 265, (PSZ) "G2");  // a new name: Save asks whether to make a new object
         t->click(WinWindowFromID(dlg, 260));
         EXPECT_TRUE(WinIsWindow(t->hab, dlg));  // the editor stays, nothing made
         t->app()->fHide = 0;
         t->click(WinWindowFromID(dlg, DID_CANCEL));
       });
       t->command(IDM_PROPERTIES);
     },
     [](HideTest* t) { EXPECT_EQ(t->groups(), std::vector<std::string>{"G1"}); }},
    {"AnyOtherYesNoIsNo", false, "Hide Mode Confirmation", "No",
     [](HideTest* t) {
       t->hide();
       t->command(IDM_HIDEMODE);
     },
     [](HideTest* t) { EXPECT_EQ(t->app()->fHide, 1); }},
};

TEST_P(HideTest, TheQuestionTakesItsFixedAnswerAndNothingWaits) {
  const Question& q = GetParam();
  size_t seen = boxes.size();
  testing::internal::CaptureStderr();
  q.act(this);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.size(), seen) << "a box came up in hide mode";
  EXPECT_NE(err.find(std::string(q.caption) + ": "), std::string::npos) << err;
  EXPECT_NE(err.find(std::string("QUINTARO: hide mode answers ") + q.answer + ": "), std::string::npos)
      << err;
  q.check(this);
  // A refused level is never offered to be started anew unattended.
  if (q.refused && std::string(q.caption) != "Start the Product Level Anew") {
    EXPECT_EQ(err.find("Start the Product Level Anew"), std::string::npos) << err;
  }
  hide();  // the end's own question is answered too
}

INSTANTIATE_TEST_SUITE_P(Questions, HideTest, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<Question>& i) {
                           return std::string(i.param.name);
                         });

// The table itself: the answers the program gives, whatever a caller's box.
TEST(HideAnswerTest, EveryQuestionHasItsAnswerAndEveryOtherBoxNoOrCancel) {
  struct Row {
    USHORT question, style, answer;
  } const kRows[] = {
      {QRO_ASK_SAVE, MB_YESNO, MBID_YES},
      {QRO_ASK_SAVEREFUSED, MB_YESNO, MBID_NO},
      {QRO_ASK_STARTANEW, MB_YESNO, MBID_NO},
      {QRO_ASK_CUT, MB_YESNO, MBID_NO},
      {QRO_ASK_DELETELEVEL, MB_YESNO, MBID_NO},
      {QRO_ASK_EDITOR, MB_OKCANCEL, MBID_CANCEL},
      {QRO_ASK_OTHER, MB_YESNO, MBID_NO},
      {QRO_ASK_OTHER, MB_OKCANCEL, MBID_CANCEL},
      {QRO_ASK_OTHER, MB_YESNOCANCEL, MBID_CANCEL},
      {QRO_ASK_OTHER, MB_RETRYCANCEL, MBID_CANCEL},
      {QRO_ASK_OTHER, MB_ABORTRETRYIGNORE, MBID_ABORT},
      {QRO_ASK_OTHER, MB_OK, MBID_OK},
      {QRO_ASK_OTHER, MB_ENTER, MBID_ENTER},
      // A named answer a box does not have gives way to the box's own.
      {QRO_ASK_SAVE, MB_OKCANCEL, MBID_CANCEL},
  };
  for (const Row& r : kRows)
    EXPECT_EQ(qroHideAnswer(r.question, r.style), r.answer) << r.question << " " << r.style;
}

}  // namespace
