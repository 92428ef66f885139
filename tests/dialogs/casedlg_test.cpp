// The case confirmation dialog (258), the hotkey dialog (260) and Tune Run
// Speed (262), driven with injected input on the program's templates.
#include "dialogs_fixture.h"
#include "messages.h"
#include "klvutils.h"
#include "klvhooks.h"

namespace dlgtest {
namespace {

class CaseDlgTest : public DialogsTest {
 protected:
  static bool visible(HWND dlg, USHORT id) { return WinIsWindowVisible(WinWindowFromID(dlg, id)) != 0; }
  static bool enabled(HWND dlg, USHORT id) { return WinIsWindowEnabled(WinWindowFromID(dlg, id)) != 0; }
  static bool checked(HWND dlg, USHORT id) {
    return SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0)) == 1;
  }
  static USHORT focus_id(HWND dlg) {
    HWND f = WinQueryFocus(HWND_DESKTOP);
    while (f && WinQueryWindow(f, QW_PARENT) != dlg) f = WinQueryWindow(f, QW_PARENT);
    return f ? WinQueryWindowUShort(f, QWS_ID) : 0;
  }
  static CASEREC judged_case() {
    CASEREC c = a_case();
    snprintf(c.szConfirmProgram, sizeof c.szConfirmProgram, "OKAYEXIT");
    snprintf(c.szConfirmDll, sizeof c.szConfirmDll, "KLVUTILS");
    snprintf(c.szConfirmFunction, sizeof c.szConfirmFunction, "UTL_OKAYEXIT");
    snprintf(c.szConfirmFile1, sizeof c.szConfirmFile1, "out.txt");
    snprintf(c.szConfirmFile2, sizeof c.szConfirmFile2, "ref.txt");
    c.usConfirmStyle = CONFIRM_PROGRAM;
    return c;
  }
};

// ---- 258 ------------------------------------------------------------------

TEST_F(CaseDlgTest, EntryFieldsFollowTheRoutine) {
  struct Layout {
    USHORT routine;
    const char *label1, *field1, *label2, *field2;  // null: hidden
  };
  const Layout kLayouts[] = {
      {CONFIRM_PROGRAM, "Program:", "OKAYEXIT", nullptr, nullptr},
      {CONFIRM_DLL, "DLL Name:", "KLVUTILS", "Function Name:", "UTL_OKAYEXIT"},
      {CONFIRM_FILES, "File 1:", "out.txt", "File 2:", "ref.txt"},
      {CONFIRM_NONE, nullptr, nullptr, nullptr, nullptr},
      {CONFIRM_PROGRAM, "Program:", "OKAYEXIT", nullptr, nullptr},
  };
  CASEREC c = judged_case();
  on_activate(258, {[&](HWND dlg) {
                EXPECT_EQ(text_of(dlg), "Case Confirmation Information");
                EXPECT_EQ(dlg_text(dlg, 270), "Login");
                EXPECT_EQ(focus_id(dlg), CONFIRM_PROGRAM);
                for (const Layout& l : kLayouts) {
                  SCOPED_TRACE(l.routine);
                  click_id(dlg, l.routine);
                  EXPECT_TRUE(checked(dlg, l.routine));
                  EXPECT_EQ(visible(dlg, 275), l.label1 != nullptr);
                  EXPECT_EQ(visible(dlg, 277), l.field1 != nullptr);
                  EXPECT_EQ(enabled(dlg, 277), l.field1 != nullptr);
                  EXPECT_EQ(visible(dlg, 276), l.label2 != nullptr);
                  EXPECT_EQ(visible(dlg, 278), l.field2 != nullptr);
                  EXPECT_EQ(enabled(dlg, 278), l.field2 != nullptr);
                  if (l.label1) {
                    EXPECT_EQ(dlg_text(dlg, 275), l.label1);
                  }
                  if (l.field1) {
                    EXPECT_EQ(dlg_text(dlg, 277), l.field1);
                  }
                  if (l.label2) {
                    EXPECT_EQ(dlg_text(dlg, 276), l.label2);
                  }
                  if (l.field2) {
                    EXPECT_EQ(dlg_text(dlg, 278), l.field2);
                  }
                  if (l.routine == CONFIRM_DLL) picture("dialog_258.png");
                  // What is typed for one routine is not carried to the next.
                  if (l.field1) retype(dlg, 277, "typed");
                }
                press(SC_ESCAPE);
              }});
  CASEREC before = c;
  EXPECT_FALSE(qroEditConfirmation(client, &c));
  EXPECT_EQ(memcmp(&before, &c, sizeof c), 0);
}

TEST_F(CaseDlgTest, OkStoresTheRoutineAndItsFieldsOnly) {
  CASEREC c = judged_case();
  std::string long_name(200, 'f');
  on_activate(258, {[&](HWND dlg) {
                click_id(dlg, CONFIRM_FILES);
                retype(dlg, 277, long_name);
                retype(dlg, 278, "b.txt");
                press(SC_NEWLINE);  // Ok is the default button
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usConfirmStyle, CONFIRM_FILES);
  EXPECT_EQ(std::string(c.szConfirmFile1), long_name);
  EXPECT_STREQ(c.szConfirmFile2, "b.txt");
  // Another routine's values stay for later, None included.
  EXPECT_STREQ(c.szConfirmProgram, "OKAYEXIT");
  on_activate(258, {[&](HWND dlg) {
                click_id(dlg, CONFIRM_NONE);
                click_id(dlg, 262);
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usConfirmStyle, CONFIRM_NONE);
  EXPECT_STREQ(c.szConfirmDll, "KLVUTILS");
  EXPECT_EQ(std::string(c.szConfirmFile1), long_name);
}

TEST_F(CaseDlgTest, UnknownRoutineOpensAsNone) {
  CASEREC c = judged_case();
  c.usConfirmStyle = 0;
  c.usBitmapStyle = 0;
  on_activate(258, {[&](HWND dlg) {
                EXPECT_TRUE(checked(dlg, CONFIRM_NONE));
                EXPECT_FALSE(visible(dlg, 277));
                EXPECT_FALSE(visible(dlg, 278));
                EXPECT_TRUE(checked(dlg, BITMAP_NONE));
                EXPECT_FALSE(visible(dlg, 292));
                EXPECT_FALSE(visible(dlg, 293));
                click_id(dlg, 262);
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usConfirmStyle, CONFIRM_NONE);
  EXPECT_EQ(c.usBitmapStyle, BITMAP_NONE);
}

TEST_F(CaseDlgTest, ScreenComparisonMakesAndRemovesTheBitmapFile) {
  CASEREC c = judged_case();
  write_file("0.BMP", {});  // taken: the new name is the next one
  on_activate(258, {[&](HWND dlg) {
                click_id(dlg, BITMAP_MONO);
                EXPECT_TRUE(visible(dlg, 292));
                EXPECT_EQ(dlg_text(dlg, 293), "");
                click_id(dlg, 262);
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usBitmapStyle, BITMAP_MONO);
  EXPECT_STREQ(c.szBitmapFile1, "1.BMP");
  EXPECT_TRUE(exists("1.BMP"));
  // Color keeps the name; Cancel after None leaves name and file.
  on_activate(258, {[&](HWND dlg) {
                EXPECT_EQ(dlg_text(dlg, 293), "1.BMP");
                click_id(dlg, BITMAP_COLOR);
                click_id(dlg, 262);
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usBitmapStyle, BITMAP_COLOR);
  EXPECT_STREQ(c.szBitmapFile1, "1.BMP");
  on_activate(258, {[&](HWND dlg) {
                click_id(dlg, BITMAP_NONE);
                EXPECT_FALSE(visible(dlg, 293));
                click_id(dlg, DID_CANCEL);
              }});
  EXPECT_FALSE(qroEditConfirmation(client, &c));
  EXPECT_TRUE(exists("1.BMP"));
  on_activate(258, {[&](HWND dlg) {
                click_id(dlg, BITMAP_NONE);
                click_id(dlg, 262);
              }});
  EXPECT_TRUE(qroEditConfirmation(client, &c));
  EXPECT_EQ(c.usBitmapStyle, BITMAP_NONE);
  EXPECT_STREQ(c.szBitmapFile1, "");
  EXPECT_FALSE(exists("1.BMP"));
}

// Ok is a change only when it changed the record: then it is TRUE and the
// open product level is marked modified.
TEST_F(CaseDlgTest, OkMarksTheProductLevelOnlyWhenItChangedTheRecord) {
  struct Row {
    const char* what;
    std::function<void(HWND)> steps;
    bool changed;
  };
  const Row kRows[] = {
      {"nothing chosen", [&](HWND dlg) { click_id(dlg, 262); }, false},
      {"the routine it had", [&](HWND dlg) { click_id(dlg, CONFIRM_PROGRAM), click_id(dlg, 262); }, false},
      {"Cancel after a change", [&](HWND dlg) { click_id(dlg, CONFIRM_DLL), press(SC_ESCAPE); }, false},
      {"another routine", [&](HWND dlg) { click_id(dlg, CONFIRM_DLL), click_id(dlg, 262); }, true},
      {"another program", [&](HWND dlg) { retype(dlg, 277, "NOGOEXIT"), click_id(dlg, 262); }, true},
      {"a screen comparison", [&](HWND dlg) { click_id(dlg, BITMAP_COLOR), click_id(dlg, 262); }, true},
  };
  PLOBJECT level{};
  qroApp()->pCurrentPL = &level;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    level.fModified = 0;
    CASEREC c = judged_case();
    const CASEREC before = c;
    on_activate(258, {row.steps});
    EXPECT_EQ(qroEditConfirmation(client, &c), row.changed ? TRUE : FALSE);
    EXPECT_EQ(memcmp(&before, &c, sizeof c) != 0, row.changed);
    EXPECT_EQ(level.fModified, row.changed ? 1 : 0);
  }
  qroApp()->pCurrentPL = nullptr;
}

// ---- 260 ------------------------------------------------------------------

struct HotkeyCase {
  const char* name;
  USHORT command;
  std::vector<USHORT> released;  // keys pressed and released in turn
  USHORT result;                 // DID_CANCEL: nothing stored
  const char* shown;             // key name shown after the first release
};

class HotkeyTest : public CaseDlgTest, public ::testing::WithParamInterface<HotkeyCase> {};

TEST_P(HotkeyTest, CatchesTheFirstReleasedKeyAndStoresItOnTheSpaceBar) {
  const HotkeyCase& k = GetParam();
  JHKDLL_SETSTOPRECORDKEY(0x45);
  JHKDLL_SETSTOPPLAYKEY(0x46);
  std::string prompt_before, prompt_after, name_before, name_after;
  on_activate(260, {[&](HWND dlg) {
                prompt_before = dlg_text(dlg, 288);
                name_before = dlg_text(dlg, 289);
                for (size_t i = 0; i < k.released.size(); ++i) {
                  press(k.released[i]);
                  if (i == 0) {
                    prompt_after = dlg_text(dlg, 288);
                    name_after = dlg_text(dlg, 289);
                    if (k.command == 5044 && k.released[0] == 0x3F) picture("dialog_260.png");
                  }
                }
              }});
  USHORT r = qroChooseHotkey(client, k.command);
  EXPECT_EQ(r, k.result);
  const bool rec = k.command == 5044;
  EXPECT_EQ(prompt_before, rec ? "Press the new Stop Record Hotkey" : "Press the new Stop Run Hotkey");
  EXPECT_EQ(name_before, rec ? "Num Lock" : "Scroll Lock");
  if (k.shown) {
    // The key set stays named until the space bar replaces it.
    EXPECT_EQ(prompt_after,
              std::string("Press <Space Bar> to save, Esc keeps ") + (rec ? "Num Lock" : "Scroll Lock"));
    EXPECT_EQ(name_after, k.shown);
  }
  const UCHAR stored = k.result == DID_CANCEL ? (rec ? 0x45 : 0x46) : UCHAR(k.result);
  EXPECT_EQ(rec ? JHKDLL_GETSTOPRECORDKEY() : JHKDLL_GETSTOPPLAYKEY(), stored);
  EXPECT_EQ(rec ? JHKDLL_GETSTOPPLAYKEY() : JHKDLL_GETSTOPRECORDKEY(), rec ? 0x46 : 0x45);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HotkeyTest,
    ::testing::Values(HotkeyCase{"F5", 5044, {0x3F, SC_SPACE}, 0x3F, "F5"},
                      HotkeyCase{"SpaceItself", 5045, {SC_SPACE, SC_SPACE}, 0x39, "Space Bar"},
                      HotkeyCase{"LaterKeysChangeNothing", 5044, {0x3F, 0x40, 0x10, SC_SPACE}, 0x3F, "F5"},
                      HotkeyCase{"Enter", 5045, {SC_NEWLINE, SC_SPACE}, 0x1C, "Newline"},
                      HotkeyCase{"PadEnter", 5044, {SC_PADENTER, SC_SPACE}, 0x5A, "Enter"},
                      HotkeyCase{"EscAtOnce", 5044, {SC_ESCAPE}, DID_CANCEL, nullptr},
                      HotkeyCase{"EscAfterACaughtKey", 5045, {0x3F, SC_ESCAPE}, DID_CANCEL, "F5"}),
    [](const ::testing::TestParamInfo<HotkeyCase>& i) { return std::string(i.param.name); });

// ---- 262 ------------------------------------------------------------------

TEST_F(CaseDlgTest, TuneShowsTheIndexAndNormal) {
  USHORT index = 5;
  on_activate(262, {[&](HWND dlg) {
                EXPECT_EQ(text_of(dlg), "Specify Case Execution Speed");
                EXPECT_EQ(dlg_text(dlg, 299), "5");
                EXPECT_TRUE(checked(dlg, 300));
                EXPECT_EQ(items(dlg, 299), 11);
                EXPECT_EQ(item(dlg, 299, 10), "10");
                picture("dialog_262.png");
                retype(dlg, 299, "8");
                EXPECT_FALSE(checked(dlg, 300));
                click_id(dlg, 300);
                EXPECT_EQ(dlg_text(dlg, 299), "5");
                EXPECT_TRUE(checked(dlg, 300));
                retype(dlg, 299, "20");  // nothing limits the range
                click_id(dlg, 262);
              }});
  EXPECT_EQ(qroTuneIndexDialog(client, &index), 262);
  EXPECT_EQ(index, 20);
  // Cancel and text that is no number leave the index.
  on_activate(262, {[&](HWND dlg) {
                retype(dlg, 299, "3");
                press(SC_ESCAPE);
              }});
  EXPECT_EQ(qroTuneIndexDialog(client, &index), DID_CANCEL);
  EXPECT_EQ(index, 20);
  on_activate(262, {[&](HWND dlg) {
                retype(dlg, 299, "fast");
                click_id(dlg, 262);
              }});
  EXPECT_EQ(qroTuneIndexDialog(client, &index), 262);
  EXPECT_EQ(index, 20);
}

// Command 5052 through the program's dispatcher: the index chosen sets the
// replay speed, so a recorded gap of 1000 ms waits 1000 ms plus -275, -25 and
// +225 ms for indexes 0, 5 and 10.
TEST_F(CaseDlgTest, TuneCommandSetsTheReplaySpeedFromTheIndex) {
  struct Speed {
    USHORT index;
    ULONG wait;
  };
  for (Speed s : {Speed{0, 725}, Speed{5, 975}, Speed{10, 1225}}) {
    SCOPED_TRACE(s.index);
    qroReplayState()->usTuneIndex = 7;
    on_activate(262, {[&](HWND dlg) {
                  retype(dlg, 299, std::to_string(s.index));
                  click_id(dlg, 262);
                }});
    qroDispatch(client, IDM_SPEEDTUNE, MPFROMSHORT(IDM_SPEEDTUNE), 0);
    EXPECT_EQ(qroReplayState()->usTuneIndex, s.index);
    ULONG now = WinGetCurrentTime(hab);
    play_times = {now, now + 1000};
    QMSG q{};
    JHKDLL_INITPLAY();
    JHKDLL_PLAYHOOK(hab, FALSE, &q);  // the made-up first move
    JHKDLL_PLAYHOOK(hab, TRUE, &q);
    JHKDLL_PLAYHOOK(hab, FALSE, &q);
    JHKDLL_PLAYHOOK(hab, TRUE, &q);
    EXPECT_EQ(JHKDLL_PLAYHOOK(hab, FALSE, &q), s.wait);
  }
}

// Commands 5044 and 5045 through the program's dispatcher.
TEST_F(CaseDlgTest, HotkeyCommandsOpenTheDialogForTheirKey) {
  JHKDLL_SETSTOPRECORDKEY(0x45);
  JHKDLL_SETSTOPPLAYKEY(0x45);
  for (USHORT cmd : {USHORT(IDM_STOPRECORDKEY), USHORT(IDM_STOPRUNKEY)}) {
    std::string prompt;
    on_activate(260, {[&](HWND dlg) {
                  prompt = dlg_text(dlg, 288);
                  press(cmd == IDM_STOPRECORDKEY ? 0x3F : 0x40);  // F5, F6
                  press(SC_SPACE);
                }});
    qroDispatch(client, cmd, MPFROMSHORT(cmd), 0);
    EXPECT_EQ(prompt, cmd == IDM_STOPRECORDKEY ? "Press the new Stop Record Hotkey"
                                               : "Press the new Stop Run Hotkey");
  }
  EXPECT_EQ(JHKDLL_GETSTOPRECORDKEY(), 0x3F);
  EXPECT_EQ(JHKDLL_GETSTOPPLAYKEY(), 0x40);
}

}  // namespace
}  // namespace dlgtest
