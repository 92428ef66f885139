// The recording editor (dialog 259) driven as a person would: its event
// lines, Apply, Delete, Insert, Ok and Cancel, and the recording files they
// leave, compared record by record.
#include <signal.h>
#include <sys/wait.h>
#include <algorithm>
#include <sys/resource.h>

#include "dialogs_fixture.h"
#include "evlist.h"
#include "state.h"
#include "klvutils.h"

namespace dlgtest {
namespace {

class RecEditTest : public DialogsTest {
 protected:
  // Opens the editor on `c` and runs the steps at each activation.
  BOOL edit(CASEREC* c, std::vector<std::function<void(HWND)>> steps) {
    on_activate(259, std::move(steps));
    return qroEditRecording(client, c);
  }
  void alt(char c) { with(SC_LALT, scan_of(c)); }
};

// A record as it was, at another time.
QROREC at_time(QROREC r, ULONG time) {
  QMSG m = decode(r);
  m.time = time;
  qroRecEncode(&m, &r);
  return r;
}

// A key record made to type another character: its scan code and character.
QROREC typing(QROREC r, char ch) {
  QMSG m = decode(r);
  m.mp1 = (ULONG(m.mp1) & 0x00FFFFFFu) | (ULONG(UTL_SCANCODEFROMCHAR(BYTE(ch))) << 24);
  m.mp2 = (ULONG(m.mp2) & 0xFFFFFF00u) | BYTE(ch);
  qroRecEncode(&m, &r);
  return r;
}

std::vector<QROREC> hello_then_move(ULONG* t) {
  std::vector<QROREC> r;
  type_word(&r, "hello", t);
  r.push_back(mm(*t += 300));
  return r;
}

TEST_F(RecEditTest, TypedWordIsOneTextLineCoveringItsRecords) {
  ULONG t = 1000;
  write_file("0.CSE", hello_then_move(&t));
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(dlg_text(dlg, 270), "Login");
    EXPECT_EQ(dlg_text(dlg, 284), "0.CSE");
    EXPECT_EQ(text_of(dlg), "Edit Case Recording File");
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{"hello", "MM"}));
    EXPECT_EQ(range(dlg, 0), (std::pair<ULONG, ULONG>{0, 9}));
    EXPECT_EQ(range(dlg, 1), (std::pair<ULONG, ULONG>{10, 10}));
    select_line(dlg, 282, 0);
    EXPECT_EQ(dlg_text(dlg, 290), "hello");
    EXPECT_EQ(dlg_text(dlg, 285), "");
    select_line(dlg, 282, 1);  // "MM" shows nothing
    EXPECT_EQ(dlg_text(dlg, 290), "");
    EXPECT_EQ(dlg_text(dlg, 285), "");
    click_id(dlg, DID_CANCEL);
  }});
  EXPECT_FALSE(ok);
}

TEST_F(RecEditTest, LinesOfEveryKind) {
  ULONG t = 0;
  std::vector<QROREC> r;
  for (int i = 0; i < 20; ++i) r.push_back(mm(t += 10));
  r.push_back(btn(WM_BUTTON1DOWN, t += 10));
  r.push_back(mm(t += 10));
  r.push_back(btn(WM_BUTTON1UP, t += 10));
  type_word(&r, "ab", &t);
  vkey(&r, 0x39, VK_SPACE, ' ', &t);
  type_word(&r, "cd", &t);
  r.push_back(rec(WM_JOURNALNOTIFY, 7, 0, t += 5));
  r.push_back(rec(0x0090, 0x11, 0x22, t += 5));
  write_file("0.CSE", r);
  CASEREC c = a_case();
  edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(lines(dlg),
              (std::vector<std::string>{"MM", "MB1       DOWN", "MM", "MB1       UP", "ab", "SPACE     DOWN",
                                        "SPACE     UP", "cd", "JN7", "m90, mp111, mp222"}));
    EXPECT_EQ(range(dlg, 0), (std::pair<ULONG, ULONG>{0, 19}));
    select_line(dlg, 282, 1);
    EXPECT_EQ(dlg_text(dlg, 285), "MB1       DOWN");
    EXPECT_EQ(dlg_text(dlg, 286), "DOWN");
    EXPECT_EQ(dlg_text(dlg, 290), "");
    select_line(dlg, 282, 6);
    EXPECT_EQ(dlg_text(dlg, 285), "SPACE     UP");
    EXPECT_EQ(dlg_text(dlg, 286), "UP");
    picture("dialog_259.png");
    press(SC_ESCAPE);
  }});
}

TEST_F(RecEditTest, KeyUpWithoutCharOrLoneKeyClosesTheTextLine) {
  ULONG t = 0;
  std::vector<QROREC> r;
  for (char ch : std::string("hi")) {
    UCHAR sc = UTL_SCANCODEFROMCHAR(BYTE(ch));
    r.push_back(keyrec(kDown, sc, BYTE(ch), 0, t += 10));
    r.push_back(keyrec(KC_SCANCODE | KC_KEYUP, sc, BYTE(ch), 0, t += 10));
  }
  write_file("0.CSE", r);
  const std::string bytes = file_bytes("0.CSE");
  CASEREC c = a_case();
  edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{"h", "i"}));
    // Each release is its text line's last record, kept with it.
    EXPECT_EQ(range(dlg, 0), (std::pair<ULONG, ULONG>{0, 1}));
    EXPECT_EQ(range(dlg, 1), (std::pair<ULONG, ULONG>{2, 3}));
    alt('o');
  }});
  EXPECT_EQ(file_bytes("0.CSE"), bytes);
}

// hello to help: one l goes with its two records, the o's records type p;
// every other record, the move after the text among them, stays as it was.
TEST_F(RecEditTest, ApplyHelpForHelloChangesOnlyTheChangedCharacters) {
  ULONG t = 1000;
  std::vector<QROREC> before = hello_then_move(&t);
  write_file("0.CSE", before);
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    select_line(dlg, 282, 0);
    retype(dlg, 290, "help");
    alt('a');
    EXPECT_EQ(item(dlg, 282, 0), "help");
    alt('o');
  }});
  EXPECT_TRUE(ok);
  std::vector<QROREC> want = {before[0],
                              before[1],
                              before[2],
                              before[3],
                              before[6],
                              before[7],
                              typing(before[8], 'p'),
                              typing(before[9], 'p'),
                              before[10]};
  std::vector<QROREC> after = read_file("0.CSE");
  ASSERT_EQ(after.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(same(after[i], want[i])) << i << ": " << describe(after[i]);
  const UCHAR scans[] = {0x23, 0x12, 0x26, 0x19};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CHAR4FROMMP(decode(after[size_t(i)]).mp1), scans[i / 2]) << i;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "4 records changed");
  EXPECT_EQ(boxes[0].caption, "Edit Case Recording File");
  // Opened again, the keys are one text line again.
  edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{"help", "MM"}));
    press(SC_ESCAPE);
  }});
}

// A deleted line's records go and nothing else moves: its time stays in the
// recording as a pause.
TEST_F(RecEditTest, DeletedLinesGoAndEveryOtherRecordStaysAsItWas) {
  std::vector<QROREC> r = {mm(0),
                           mm(10),
                           mm(20),
                           btn(WM_BUTTON1DOWN, 100),
                           btn(WM_BUTTON1UP, 150),
                           mm(400),
                           mm(430),
                           btn(WM_BUTTON2DOWN, 500)};
  write_file("0.CSE", r);
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    ASSERT_EQ(lines(dlg),
              (std::vector<std::string>{"MM", "MB1       DOWN", "MB1       UP", "MM", "MB2       DOWN"}));
    select_line(dlg, 282, 1);
    alt('d');
    select_line(dlg, 282, 1);
    alt('d');
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{"MM", "MM", "MB2       DOWN"}));
    alt('o');
  }});
  EXPECT_TRUE(ok);
  std::vector<QROREC> want = {r[0], r[1], r[2], r[5], r[6], r[7]};
  std::vector<QROREC> got = read_file("0.CSE");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(same(got[i], want[i])) << i << ": " << describe(got[i]);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "2 records changed");
}

// What a serious tool must keep: the line of record 0, and key records that
// are neither text nor virtual keys (Ctrl+C's C, released after a few moves).
TEST_F(RecEditTest, OkWithoutEditsKeepsEveryRecordThatIsNoText) {
  ULONG t = 100;
  std::vector<QROREC> r = {btn(WM_BUTTON1DOWN, t), btn(WM_BUTTON1UP, t += 10)};
  r.push_back(keyrec(KC_VIRTUALKEY | KC_SCANCODE | KC_CTRL, 0x1D, 0, VK_CTRL, t += 10));
  r.push_back(keyrec(KC_SCANCODE | KC_CTRL, 0x2E, 'c', 0, t += 10));
  r.push_back(mm(t += 10));
  r.push_back(mm(t += 10));
  r.push_back(keyrec(KC_SCANCODE | KC_CTRL | KC_KEYUP | KC_LONEKEY, 0x2E, 'c', 0, t += 10));
  r.push_back(keyrec(KC_VIRTUALKEY | KC_SCANCODE | KC_KEYUP, 0x1D, 0, VK_CTRL, t += 10));
  r.push_back(rec(WM_JOURNALNOTIFY, 3, 0, t += 10));
  write_file("0.CSE", r);
  const std::string bytes = file_bytes("0.CSE");
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(lines(dlg),
              (std::vector<std::string>{"MB1       DOWN", "MB1       UP", "CTRL      DOWN", "c         DOWN",
                                        "MM", "c         UP", "CTRL      UP", "JN3"}));
    alt('o');
  }});
  EXPECT_TRUE(ok);
  EXPECT_EQ(file_bytes("0.CSE"), bytes);
}

TEST_F(RecEditTest, TextLongerThanALineIsSplitAndKeptWhole) {
  ULONG t = 0;
  std::vector<QROREC> r;
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(char('a' + i % 26));
  type_word(&r, text, &t, 0);  // all at one time, as older editors wrote text
  r.push_back(mm(t += 100));
  write_file("0.CSE", r);
  const std::string bytes = file_bytes("0.CSE");
  CASEREC c = a_case();
  edit(&c, {[&](HWND dlg) {
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{text.substr(0, 255), text.substr(255), "MM"}));
    EXPECT_EQ(range(dlg, 1), (std::pair<ULONG, ULONG>{510, 599}));
    alt('o');
  }});
  EXPECT_EQ(file_bytes("0.CSE"), bytes);
}

TEST_F(RecEditTest, InsertSplicesBeforeTheSelectedLine) {
  std::vector<QROREC> r = {mm(0), btn(WM_BUTTON1DOWN, 100), btn(WM_BUTTON1UP, 200), btn(WM_BUTTON2DOWN, 300)};
  write_file("0.CSE", r);
  to_record = {btn(WM_BUTTON3DOWN, 5000), btn(WM_BUTTON3UP, 5100)};
  qroApp()->fLogging = 1;
  bool hidden = false;
  CASEREC c = a_case();
  BOOL ok =
      edit(&c, {[&](HWND dlg) {
                  select_line(dlg, 282, 2);  // MB1 UP
                  alt('i');
                  hidden = !WinIsWindowVisible(dlg) && !WinIsWindowVisible(frame) && qroApp()->fLogging == 0;
                },
                [&](HWND dlg) {  // shown again once the recording has ended
                  EXPECT_TRUE(WinIsWindowVisible(frame));
                  EXPECT_EQ(qroApp()->fLogging, 1);
                  EXPECT_EQ(lines(dlg),
                            (std::vector<std::string>{"MM", "MB1       DOWN", "MB3       DOWN",
                                                      "MB3       UP", "MB1       UP", "MB2       DOWN"}));
                  EXPECT_EQ(range(dlg, 2), (std::pair<ULONG, ULONG>{2, 2}));
                  EXPECT_EQ(range(dlg, 4), (std::pair<ULONG, ULONG>{4, 4}));
                  EXPECT_EQ(range(dlg, 5), (std::pair<ULONG, ULONG>{5, 5}));
                  press(SC_ESCAPE);
                }});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(hidden);
  ASSERT_EQ(recorded_into.size(), 1u);
  EXPECT_NE(recorded_into[0].find(".TMP"), std::string::npos);
  EXPECT_FALSE(exists(recorded_into[0]));  // the temporary recording is gone
  // Written at once: Cancel keeps the insertion.
  // Between the neighbours' times (100 and 200), spread evenly.
  std::vector<QROREC> want = {r[0], r[1], at_time(to_record[0], 133), at_time(to_record[1], 166), r[2], r[3]};
  std::vector<QROREC> got = read_file("0.CSE");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same(got[i], want[i])) << i;
}

TEST_F(RecEditTest, InsertWithNothingSelectedGoesBeforeTheLastLineAndOkKeepsIt) {
  std::vector<QROREC> r = {mm(0), btn(WM_BUTTON1DOWN, 100), btn(WM_BUTTON1UP, 200)};
  write_file("0.CSE", r);
  ULONG t = 7000;
  to_record.clear();
  type_word(&to_record, "ok", &t);
  CASEREC c = a_case();
  BOOL ok = edit(
      &c, {[&](HWND) { alt('i'); },
           [&](HWND dlg) {
             EXPECT_EQ(lines(dlg), (std::vector<std::string>{"MM", "MB1       DOWN", "ok", "MB1       UP"}));
             // A text line that runs to the end of what was recorded ends at its
             // last record.
             EXPECT_EQ(range(dlg, 2), (std::pair<ULONG, ULONG>{2, 5}));
             EXPECT_EQ(range(dlg, 3), (std::pair<ULONG, ULONG>{6, 6}));
             alt('o');
           }});
  EXPECT_TRUE(ok);
  std::vector<QROREC> got = read_file("0.CSE");
  ASSERT_EQ(got.size(), 7u);
  EXPECT_TRUE(same(got[1], r[1]));
  // Four records in the gap from 100 to 200.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(decode(got[size_t(2 + i)]).time, ULONG(120 + 20 * i)) << i;
  EXPECT_EQ(CHAR4FROMMP(decode(got[4]).mp1), UTL_SCANCODEFROMCHAR('k'));
}

// Insert with the program's own recording: the record hook takes what is
// typed while the editor is hidden, the stop-record key ends it, and the new
// events come before the selected line, in the list and in the file.
TEST_F(RecEditTest, InsertRecordsThroughTheRecordHookUntilTheStopKey) {
  go_live();
  std::vector<QROREC> r = {mm(0), btn(WM_BUTTON1DOWN, 100), btn(WM_BUTTON1UP, 200)};
  write_file("0.CSE", r);
  CASEREC c = a_case();
  BOOL ok = edit(
      &c, {[&](HWND dlg) {
             select_line(dlg, 282, 2);
             click_id(dlg, 283);  // Insert, pressed with the pointer
             EXPECT_EQ(qroReplayState()->fRecording, 1);
             type("hi");
             press(SC_NUMLOCK);  // the stop-record key
             EXPECT_EQ(qroReplayState()->fRecording, 0);
           },
           [&](HWND dlg) {
             EXPECT_EQ(lines(dlg), (std::vector<std::string>{"MM", "MB1       DOWN", "hi", "MB1       UP"}));
             alt('o');
           }});
  EXPECT_TRUE(ok);
  std::vector<QROREC> got = read_file("0.CSE");
  ASSERT_EQ(got.size(), 7u);
  EXPECT_TRUE(same(got[0], r[0]));
  EXPECT_TRUE(same(got[1], r[1]));
  const UCHAR scans[] = {UTL_SCANCODEFROMCHAR('h'), UTL_SCANCODEFROMCHAR('i')};
  for (int i = 0; i < 4; ++i) {
    QMSG q = decode(got[size_t(2 + i)]);
    EXPECT_EQ(q.msg, WM_CHAR);
    EXPECT_EQ(CHAR4FROMMP(q.mp1), scans[i / 2]);
    EXPECT_EQ((SHORT1FROMMP(q.mp1) & KC_KEYUP) != 0, i % 2 == 1);
  }
  EXPECT_EQ(decode(got[6]).msg, WM_BUTTON1UP);
  EXPECT_EQ(system("test -z \"$(ls *.TMP 2>/dev/null)\""), 0);  // no temporary recording left
}

// A long session: every kind of line, 5,000 records; some lines deleted and
// a word changed; what Ok writes is what the edits mean, record by record.
TEST_F(RecEditTest, FiveThousandRecordsEditedAndSavedWithoutLoss) {
  struct Seg {
    std::vector<QROREC> recs;
    bool text;
  };
  std::vector<Seg> segs;
  ULONG t = 50000;
  size_t total = 0;
  for (int i = 0; total < 5000; ++i) {
    Seg s{{}, false};
    switch (i % 4) {
      case 0:
        for (int k = 0; k < 7; ++k) s.recs.push_back(mm(t += 16, k, i));
        break;
      case 1:
        s.recs.push_back(btn(WM_BUTTON1DOWN, t += 200));
        break;
      case 2:
        type_word(&s.recs, std::string("word") + char('a' + i % 26), &t, 0);  // one time, as Ok writes text
        s.text = true;
        t += 120;
        break;
      default:
        vkey(&s.recs, 0x39, VK_SPACE, ' ', &t);
        break;
    }
    total += s.recs.size();
    segs.push_back(s);
  }
  std::vector<QROREC> all;
  for (const Seg& s : segs) all.insert(all.end(), s.recs.begin(), s.recs.end());
  ASSERT_GE(all.size(), 5000u);
  write_file("0.CSE", all);
  // Lines: one per segment, except the space bar's two.
  std::vector<size_t> first_line;
  size_t n = 0;
  for (const Seg& s : segs) {
    first_line.push_back(n);
    n += (s.recs.size() == 2 && !s.text) ? 2 : 1;
  }
  const size_t kDeleted = 201, kChanged = 302;  // segments: a click and a word
  ASSERT_EQ(kDeleted % 4, 1u);
  ASSERT_EQ(kChanged % 4, 2u);
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    ASSERT_EQ(size_t(items(dlg, 282)), n);
    // Far lines are selected as the list box's own keys would (the list
    // reports the selection the same way).
    WinSendDlgItemMsg(dlg, 282, LM_SELECTITEM, MPFROMSHORT(first_line[kChanged]), MPFROMSHORT(TRUE));
    pump();
    retype(dlg, 290, "edited");
    alt('a');
    WinSendDlgItemMsg(dlg, 282, LM_SELECTITEM, MPFROMSHORT(first_line[kDeleted]), MPFROMSHORT(TRUE));
    pump();
    EXPECT_EQ(dlg_text(dlg, 285), "MB1       DOWN");
    alt('d');
    alt('o');
  }});
  EXPECT_TRUE(ok);
  // What the edits mean: every segment as it was, byte for byte, but the
  // deleted click, which is gone, and the changed word, which is the keys of
  // "edited" between its neighbours' times.
  std::vector<QROREC> head, tail;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i == kDeleted || i == kChanged) continue;
    std::vector<QROREC>& to = i < kChanged ? head : tail;
    to.insert(to.end(), segs[i].recs.begin(), segs[i].recs.end());
  }
  std::vector<QROREC> got = read_file("0.CSE");
  const size_t cWord = 2 * std::string("edited").size();
  ASSERT_EQ(got.size(), head.size() + cWord + tail.size());
  for (size_t i = 0; i < head.size(); ++i)
    ASSERT_TRUE(same(got[i], head[i])) << "record " << i << ": " << describe(got[i]);
  for (size_t i = 0; i < tail.size(); ++i)
    ASSERT_TRUE(same(got[head.size() + cWord + i], tail[i])) << "record " << head.size() + cWord + i;
  std::vector<BYTE> word;
  for (size_t i = 0; i < cWord; ++i) {
    const QROREC& q = got[head.size() + i];
    word.insert(word.end(), q.ab, q.ab + QRO_RECSIZE);
    EXPECT_GE(decode(q).time, decode(head.back()).time);
    EXPECT_LE(decode(q).time, decode(tail.front()).time);
  }
  std::vector<EVLINE> wl;
  qroBuildEventLines(word.data(), ULONG(cWord), 0, &wl);
  ASSERT_EQ(wl.size(), 1u);
  EXPECT_STREQ(wl[0].szLine, "edited");
}

TEST_F(RecEditTest, OkThatCannotWriteLeavesTheOldFileWhole) {
  ULONG t = 1000;
  write_file("0.CSE", hello_then_move(&t));
  const std::string bytes = file_bytes("0.CSE");
  CASEREC c = a_case();
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  bool open_after = false;
  BOOL ok = edit(&c, {[&](HWND dlg) {
    select_line(dlg, 282, 1);
    alt('d');
    struct rlimit small = old;
    small.rlim_cur = 64;  // no file may grow past 64 bytes now
    setrlimit(RLIMIT_FSIZE, &small);
    alt('o');
    setrlimit(RLIMIT_FSIZE, &old);
    open_after = WinIsWindowVisible(dlg) != 0;
    press(SC_ESCAPE);
  }});
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(open_after);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Edit Recording File");
  EXPECT_EQ(boxes[0].text.rfind("The recording file could not be written\n Error ", 0), 0u) << boxes[0].text;
  EXPECT_EQ(file_bytes("0.CSE"), bytes);
  // Nothing left behind but the recording itself.
  EXPECT_EQ(system("test $(ls -A | wc -l) -eq 1"), 0);
}

TEST_F(RecEditTest, NewNameCopiesTheRecordingAndAFailedCopyKeepsTheDialogOpen) {
  ULONG t = 1000;
  write_file("0.CSE", hello_then_move(&t));
  const std::string bytes = file_bytes("0.CSE");
  ASSERT_EQ(mkdir("ADIR", 0755), 0);
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    retype(dlg, 284, "ADIR");
    alt('o');  // a directory of that name: the copy fails
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    retype(dlg, 284, "NEW.CSE");
    alt('o');
  }});
  EXPECT_TRUE(ok);
  ASSERT_EQ(boxes.size(), 2u);  // the failed copy's, then the count of changes
  EXPECT_EQ(boxes[1].text, "0 records changed");
  EXPECT_EQ(boxes[0].caption, "Recording File Name Error");
  EXPECT_EQ(boxes[0].text.rfind("The recording file could not be renamed\n Error ", 0), 0u) << boxes[0].text;
  EXPECT_STREQ(c.hdr.szAttachFile, "NEW.CSE");
  EXPECT_EQ(file_bytes("0.CSE"), bytes);  // the old one stays
  EXPECT_EQ(read_file("NEW.CSE").size(), 11u);
}

// What changes the recording marks the open product level modified, whatever
// closes the dialog afterwards (an Insert is written at once); what changes
// nothing marks nothing.
TEST_F(RecEditTest, WhatChangesTheRecordingMarksTheProductLevel) {
  using Step = std::function<void(HWND)>;
  struct Row {
    const char* what;
    std::vector<Step> steps;
    bool marked;
  };
  const Step ok = [&](HWND) { alt('o'); };
  const Step cancel = [&](HWND) { press(SC_ESCAPE); };
  const Step del = [&](HWND dlg) {
    select_line(dlg, 282, 1);
    alt('d');
  };
  const Row kRows[] = {
      {"Ok without edits", {ok}, false},
      {"Cancel after a delete", {[&](HWND dlg) { del(dlg), cancel(dlg); }}, false},
      {"a delete, then Ok", {[&](HWND dlg) { del(dlg), ok(dlg); }}, true},
      {"a new name, then Ok",
       {[&](HWND dlg) {
         retype(dlg, 284, "NEW.CSE");
         alt('o');
       }},
       true},
      {"an Insert, then Cancel", {[&](HWND) { alt('i'); }, cancel}, true},
  };
  PLOBJECT level{};
  qroApp()->pCurrentPL = &level;
  ULONG t = 1000;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // No text line: Ok writes a text line's keys anew, at one time.
    write_file("0.CSE", {mm(t), btn(WM_BUTTON1DOWN, t + 10), btn(WM_BUTTON1UP, t + 20), mm(t += 30)});
    to_record = {btn(WM_BUTTON3DOWN, t + 100), btn(WM_BUTTON3UP, t + 200)};
    level.fModified = 0;
    CASEREC c = a_case();
    edit(&c, row.steps);
    EXPECT_EQ(level.fModified, row.marked ? 1 : 0);
  }
  qroApp()->pCurrentPL = nullptr;
}

// A recording's begin record (record 0, where the replay starts) is a line
// of its own that nothing removes or precedes; an Insert drops the begin
// record of what it splices in, which began somewhere else.
TEST_F(RecEditTest, TheBeginRecordStaysFirstWhateverTheEdits) {
  auto begin = [](LONG x, ULONG t) {
    QROREC r;
    EXPECT_TRUE(qroRecMakeBegin(x, 300, t, QRO_FOCUS_HASHED, &r));
    return r;
  };
  const QROREC b0 = begin(500, 900), bIns = begin(7, 4900);
  const QROREC ins1 = btn(WM_BUTTON3DOWN, 5000), ins2 = btn(WM_BUTTON3UP, 5100);
  const std::vector<QROREC> withBegin = {b0, mm(1000), mm(1010), btn(WM_BUTTON1DOWN, 1100)};
  const std::vector<QROREC> old = {mm(1000), mm(1010), btn(WM_BUTTON1DOWN, 1100)};
  using Step = std::function<void(HWND)>;
  struct Row {
    const char* what;
    std::vector<QROREC> file, recorded;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // shown before the dialog closes
    std::vector<QROREC> after;       // the recording file then
  };
  const Step cancel = [&](HWND) { press(SC_ESCAPE); };
  const Step show_begin = [&](HWND dlg) {
    select_line(dlg, 282, 0);
    EXPECT_EQ(dlg_text(dlg, 290), "");  // nothing to change
    EXPECT_EQ(dlg_text(dlg, 285), "");
  };
  const Row kRows[] = {
      {"opened and saved unchanged",
       withBegin,
       {},
       {[&](HWND dlg) {
         show_begin(dlg);
         EXPECT_EQ(range(dlg, 0), (std::pair<ULONG, ULONG>{0, 0}));
         EXPECT_EQ(range(dlg, 1), (std::pair<ULONG, ULONG>{1, 2}));
         alt('o');
       }},
       {},
       withBegin},
      {"Delete on the begin line, then Ok",
       withBegin,
       {},
       {[&](HWND dlg) {
         select_line(dlg, 282, 0);
         alt('d');
         EXPECT_EQ(lines(dlg), (std::vector<std::string>{QRO_BEGINLINE, "MM", "MB1       DOWN"}));
         select_line(dlg, 282, 1);
         alt('d');
         alt('o');
       }},
       {},
       {b0, withBegin[3]}},
      {"Apply on the begin line changes nothing",
       withBegin,
       {},
       {[&](HWND dlg) {
         select_line(dlg, 282, 0);
         retype(dlg, 290, "xyz");
         alt('a');
         alt('o');
       }},
       {},
       withBegin},
      {"Insert with the begin line selected goes after it",
       withBegin,
       {bIns, ins1, ins2},
       {[&](HWND dlg) {
          select_line(dlg, 282, 0);
          alt('i');
        },
        [&](HWND dlg) {
          EXPECT_EQ(lines(dlg), (std::vector<std::string>{QRO_BEGINLINE, "MB3       DOWN", "MB3       UP",
                                                          "MM", "MB1       DOWN"}));
          EXPECT_EQ(range(dlg, 1), (std::pair<ULONG, ULONG>{1, 1}));
          EXPECT_EQ(range(dlg, 3), (std::pair<ULONG, ULONG>{3, 4}));
          cancel(dlg);
        }},
       {},
       // Between the begin record (900) and the move (1000), spread evenly.
       {b0, at_time(ins1, 933), at_time(ins2, 966), withBegin[1], withBegin[2], withBegin[3]}},
      {"Insert with nothing selected into a recording of the begin record alone",
       {b0},
       {bIns, ins1, ins2},
       {[&](HWND) { alt('i'); },
        [&](HWND dlg) {
          EXPECT_EQ(lines(dlg), (std::vector<std::string>{QRO_BEGINLINE, "MB3       DOWN", "MB3       UP"}));
          cancel(dlg);
        }},
       {},
       // Nothing after them: their own spacing, from the begin record's time on.
       {b0, at_time(ins1, 900), at_time(ins2, 1000)}},
      {"Insert into a recording without a begin record",
       old,
       {bIns, ins1, ins2},
       {[&](HWND dlg) {
          EXPECT_EQ(lines(dlg), (std::vector<std::string>{"MM", "MB1       DOWN"}));
          select_line(dlg, 282, 0);
          alt('i');
        },
        [&](HWND dlg) {
          EXPECT_EQ(lines(dlg),
                    (std::vector<std::string>{"MB3       DOWN", "MB3       UP", "MM", "MB1       DOWN"}));
          cancel(dlg);
        }},
       {},
       // Nothing before them: their own spacing, up to the first move's time.
       {at_time(ins1, 900), at_time(ins2, 1000), old[0], old[1], old[2]}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    write_file("0.CSE", row.file);
    to_record = row.recorded;
    CASEREC c = a_case();
    std::vector<Step> steps = row.steps;
    steps.front() = [&, first = row.steps.front()](HWND dlg) {
      if (qroHasBeginRecord(reinterpret_cast<const BYTE*>(row.file.data()), row.file.size() * QRO_RECSIZE)) {
        ASSERT_FALSE(lines(dlg).empty());
        EXPECT_EQ(lines(dlg)[0], QRO_BEGINLINE);
      }
      first(dlg);
    };
    edit(&c, steps);
    std::vector<QROREC> got = read_file("0.CSE");
    ASSERT_EQ(got.size(), row.after.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(same(got[i], row.after[i])) << i << ": " << describe(got[i]);
  }
}

// ---- a recording as the recorder makes it --------------------------------

// Twenty events after the begin record, with the recorder's fields: times
// with their pauses, key-downs with the focus window's Class/ID value,
// key-ups with KC_CHAR | KC_PREVDOWN and the window handle, the pointer's
// position in every record; o and u typed so fast that o is released after u
// goes down.
constexpr ULONG kClassId = 0x6C02A9E1, kKeyUpWindow = 0x00C0001B;
QROREC keyed(USHORT fl, char ch, USHORT vk, UCHAR scan, ULONG time) {
  const bool up = fl & KC_KEYUP;
  return rec(WM_CHAR, ULONG(fl | KC_SCANCODE | (up ? KC_PREVDOWN : 0)) | (1UL << 16) | (ULONG(scan) << 24),
             ULONG(BYTE(ch)) | (ULONG(vk) << 16), time, up ? kKeyUpWindow : kClassId, 580, 366);
}
QROREC typed(char ch, bool up, ULONG time) {
  return keyed(USHORT(KC_CHAR | (up ? KC_KEYUP : 0)), ch, 0, UTL_SCANCODEFROMCHAR(BYTE(ch)), time);
}
std::vector<QROREC> twenty_events() {
  QROREC b;
  EXPECT_TRUE(qroRecMakeBegin(512, 384, 10000, QRO_FOCUS_HASHED, &b));
  return {b,
          rec(WM_MOUSEMOVE, 0, 0, 10118, 0, 520, 380),
          rec(WM_MOUSEMOVE, 0, 0, 10134, 0, 547, 371),
          rec(WM_MOUSEMOVE, 0, 0, 10151, 0, 580, 366),
          rec(WM_BUTTON1DOWN, 0, 0, 10420, 0, 580, 366),
          rec(WM_BUTTON1UP, 0, 0, 10503, 0, 580, 366),
          typed('h', false, 10930),  // 6
          typed('h', true, 11012),
          typed('i', false, 11074),
          typed('i', true, 11161),
          keyed(KC_VIRTUALKEY | KC_CHAR, ' ', VK_SPACE, 0x39, 11290),  // 10
          keyed(KC_VIRTUALKEY | KC_CHAR | KC_KEYUP, ' ', VK_SPACE, 0x39, 11377),
          typed('y', false, 11502),  // 12
          typed('y', true, 11590),
          typed('o', false, 11648),
          typed('u', false, 11702),
          typed('o', true, 11721),
          typed('u', true, 11866),
          keyed(KC_VIRTUALKEY | KC_CHAR, '\r', VK_NEWLINE, 0x1C, 12340),  // 18
          keyed(KC_VIRTUALKEY | KC_CHAR | KC_KEYUP, '\r', VK_NEWLINE, 0x1C, 12431),
          rec(WM_MOUSEMOVE, 0, 0, 13538, 0, 600, 400)};
}

// What the program's qrorec says of two recording files: its exit code and
// the stretch headers of its differences.
struct Diff {
  int rc;
  std::vector<std::string> stretches;
  std::string text;
};
Diff qrorec_diff(const std::string& a, const std::string& b) {
  Diff d{-1, {}, {}};
  FILE* p = popen((std::string("'") + QROREC_PATH + "' diff " + a + " " + b).c_str(), "r");
  if (!p) return d;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    d.text += line;
    if (!strncmp(line, "@@", 2)) d.stretches.push_back(std::string(line, strcspn(line, "\n")));
  }
  const int st = pclose(p);
  d.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return d;
}

// One edit in the editor changes that edit's records and nothing else, as
// qrorec diff of the recording before and after shows; Ok tells the count.
TEST_F(RecEditTest, AnEditChangesOnlyItsOwnRecords) {
  const std::vector<QROREC> before = twenty_events();
  ASSERT_EQ(before.size(), 21u);
  // The lines: 0 BEGIN, 1 MM, 2 MB1 DOWN, 3 MB1 UP, 4 hi, 5 SPACE DOWN,
  // 6 SPACE UP, 7 you, 8 NEWLINE DOWN, 9 NEWLINE UP, 10 MM.
  auto except = [&](std::vector<size_t> gone) {
    std::vector<QROREC> r;
    for (size_t i = 0; i < before.size(); ++i)
      if (std::find(gone.begin(), gone.end(), i) == gone.end()) r.push_back(before[i]);
    return r;
  };
  auto with = [&](std::vector<std::pair<size_t, QROREC>> changed) {
    std::vector<QROREC> r = before;
    for (auto& c : changed) r[c.first] = c.second;
    return r;
  };
  auto put_in = [&](size_t at, std::vector<QROREC> recs) {
    std::vector<QROREC> r = before;
    r.insert(r.begin() + long(at), recs.begin(), recs.end());
    return r;
  };
  using Step = std::function<void(HWND)>;
  const Step ok = [&](HWND) { alt('o'); };
  auto text_of_line = [&](int line, const char* text) {
    return [=, this](HWND dlg) {
      select_line(dlg, 282, line);
      retype(dlg, 290, text);
      alt('a');
      alt('o');
    };
  };
  // A Tab recorded by Insert, begin record and all.
  QROREC bIns;
  ASSERT_TRUE(qroRecMakeBegin(3, 4, 90000, QRO_FOCUS_HASHED, &bIns));
  const QROREC tabDown = keyed(KC_VIRTUALKEY, 0, VK_TAB, SC_TAB, 90400);
  const QROREC tabUp = keyed(KC_VIRTUALKEY | KC_KEYUP | KC_LONEKEY, 0, VK_TAB, SC_TAB, 90480);
  // 'r' typed like the u before it, in the gap up to Enter (11866 to 12340).
  QROREC rDown = typing(before[15], 'r'), rUp = typing(before[17], 'r');
  rDown = at_time(rDown, 11866 + 474 / 3);
  rUp = at_time(rUp, 11866 + 474 * 2 / 3);
  struct Row {
    const char* what;
    std::vector<Step> steps;
    std::vector<QROREC> after;
    std::vector<std::string> stretches;  // of qrorec diff
    const char* count;
  };
  const Row kRows[] = {
      {"no change at all", {ok}, before, {}, "0 records changed"},
      {"a text applied as it was", {text_of_line(4, "hi")}, before, {}, "0 records changed"},
      {"delete one event (the Space key's press)",
       {[&](HWND dlg) {
         select_line(dlg, 282, 5);
         alt('d');
         alt('o');
       }},
       except({10}),
       {"@@ -10,1 +10,0 @@"},
       "1 record changed"},
      {"delete both records of the Space key",
       {[&](HWND dlg) {
         select_line(dlg, 282, 5);
         alt('d');
         select_line(dlg, 282, 5);
         alt('d');
         alt('o');
       }},
       except({10, 11}),
       {"@@ -10,2 +10,0 @@"},
       "2 records changed"},
      {"change a key: you to yoa",
       {text_of_line(7, "yoa")},
       with({{15, typing(before[15], 'a')}, {17, typing(before[17], 'a')}}),
       {"@@ -15,1 +15,1 @@", "@@ -17,1 +17,1 @@"},
       "2 records changed"},
      {"type a character more: you to your",
       {text_of_line(7, "your")},
       put_in(18, {rDown, rUp}),
       {"@@ -18,0 +18,2 @@"},
       "2 records changed"},
      {"type a character less: you to yu",
       {text_of_line(7, "yu")},
       except({14, 16}),
       {"@@ -14,1 +14,0 @@", "@@ -16,1 +15,0 @@"},
       "2 records changed"},
      // The dialog edits no position (Key / Button and Up / Down are read-only
      // and a move's line shows nothing): a text given to a move's line means
      // nothing, and its records stay.
      {"a move's line given a position as text",
       {text_of_line(1, "MM 300 400")},
       before,
       {},
       "0 records changed"},
      {"insert a key line before MB1 UP",
       {[&](HWND dlg) {
          select_line(dlg, 282, 3);
          alt('i');
        },
        [&](HWND dlg) {
          EXPECT_EQ(item(dlg, 282, 3).substr(0, 3), "TAB");
          alt('o');
        }},
       // Spread over the gap from MB1 DOWN (10420) to MB1 UP (10503).
       put_in(5, {at_time(tabDown, 10420 + 83 / 3), at_time(tabUp, 10420 + 83 * 2 / 3)}),
       {"@@ -5,0 +5,2 @@"},
       "2 records changed"},
      {"delete a line and change another",
       {[&](HWND dlg) {
         select_line(dlg, 282, 9);
         alt('d');
         text_of_line(4, "hu")(dlg);
       }},
       [&] {
         std::vector<QROREC> r = with({{8, typing(before[8], 'u')}, {9, typing(before[9], 'u')}});
         r.erase(r.begin() + 19);
         return r;
       }(),
       {"@@ -8,2 +8,2 @@", "@@ -19,1 +19,0 @@"},
       "3 records changed"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    write_file("before.CSE", before);
    write_file("0.CSE", before);
    to_record = {bIns, tabDown, tabUp};
    boxes.clear();
    CASEREC c = a_case();
    EXPECT_TRUE(edit(&c, row.steps));
    std::vector<QROREC> got = read_file("0.CSE");
    EXPECT_EQ(got.size(), row.after.size());
    for (size_t i = 0; i < std::min(got.size(), row.after.size()); ++i)
      EXPECT_TRUE(same(got[i], row.after[i]))
          << i << ": " << describe(got[i]) << " want " << describe(row.after[i]);
    const Diff d = qrorec_diff("before.CSE", "0.CSE");
    EXPECT_EQ(d.rc, row.stretches.empty() ? 0 : 1) << d.text;
    EXPECT_EQ(d.stretches, row.stretches) << d.text;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, row.count);
    if (row.stretches.empty()) {
      EXPECT_EQ(file_bytes("0.CSE"), file_bytes("before.CSE"));
    }
  }
}

// In hide mode nobody is there to read the count: no box waits, Ok closes.
TEST_F(RecEditTest, InHideModeOkShowsNoBox) {
  ULONG t = 1000;
  const std::vector<QROREC> before = hello_then_move(&t);
  write_file("0.CSE", before);
  qroApp()->fHide = 1;
  CASEREC c = a_case();
  BOOL ok = edit(&c, {[&](HWND dlg) {
    select_line(dlg, 282, 1);
    alt('d');
    alt('o');
  }});
  qroApp()->fHide = 0;
  EXPECT_TRUE(ok);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read_file("0.CSE").size(), before.size() - 1);
}

TEST_F(RecEditTest, MissingRecordingIsReportedAndTheDialogCloses) {
  CASEREC c = a_case("7.CSE");
  EXPECT_FALSE(edit(&c, {}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Edit Recording File");
  EXPECT_EQ(boxes[0].text, "Recording file could not be found !");
}

// A list cut to what the list box holds would be written back shorter: such a
// recording is not opened.
TEST_F(RecEditTest, RecordingWithMoreLinesThanTheListHoldsIsNotOpened) {
  std::vector<QROREC> r;
  for (ULONG i = 0; i < QRO_MAXLINES + 1; ++i) r.push_back(btn(i % 2 ? WM_BUTTON1UP : WM_BUTTON1DOWN, i));
  write_file("0.CSE", r);
  const std::string bytes = file_bytes("0.CSE");
  CASEREC c = a_case();
  EXPECT_FALSE(edit(&c, {}));
  ASSERT_EQ(boxes.size(), 1u);
  std::string text = boxes[0].text;  // as the box broke it into lines
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_EQ(text, "The recording has too many events to be edited: 32767 lines, at most 32766.");
  EXPECT_EQ(file_bytes("0.CSE"), bytes);
}

}  // namespace
}  // namespace dlgtest
