// What a start gives and the settings it shows: every state record at its
// start value after the program's own start-up (whatever an earlier start in
// the process left), the Tune dialog opening on the index in use and kept by
// Cancel, the Run Speed menu marking the speed in use, and the hotkey dialog
// with a title bar that names it.
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "dialogs.h"
#include "klvhooks.h"
#include "klvutils.h"
#include "messages.h"
#include "replay.h"
#include "shell_fixture.h"

namespace {

constexpr USHORT kTuneDlg = 262, kTuneIndex = 299, kTuneNormal = 300;
constexpr USHORT kHotkeyDlg = 260;

// A field's value as a number of the table below: handles and pointers too.
template <class T>
long long num(T v) {
  if constexpr (std::is_pointer_v<T>)
    return (long long)(intptr_t)v;
  else
    return (long long)v;
}

class SettingsTest : public shelltest::ShellTest {
 protected:
  // Replaces an entry field's text by typing, as a person does.
  void retype(HWND field, const std::string& s) {
    click(field);
    press(SC_END);
    for (size_t n = text_of(field).size(); n > 0; --n) press(SC_BACKSPACE);
    type(s);
  }
  static bool box_checked(HWND dlg, USHORT id) {
    return SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0)) != 0;
  }
  // Tune... from the menu: `typed` goes into the combo box (none: left as
  // it opened), then Ok or Cancel. What the dialog showed when it opened.
  struct Opened {
    std::string index;
    bool normal = false;
  };
  Opened tune(const char* typed, bool ok) {
    Opened seen;
    on_window(kTuneDlg, [&](HWND dlg) {
      seen.index = text_of(WinWindowFromID(dlg, kTuneIndex));
      seen.normal = box_checked(dlg, kTuneNormal);
      if (typed) retype(WinWindowFromID(dlg, kTuneIndex), typed);
      click(WinWindowFromID(dlg, ok ? USHORT(QRO_TUNE_OK) : USHORT(DID_CANCEL)));
    });
    command(IDM_SPEEDTUNE);
    return seen;
  }
  // The Run Speed item checked after the menu refresh; 0 for none, -1 for
  // more than one.
  int speed_checked() {
    init_menu();
    int found = 0;
    for (USHORT id :
         {USHORT(IDM_SPEEDSLOWER), USHORT(IDM_SPEEDNORMAL), USHORT(IDM_SPEEDFASTER), USHORT(IDM_SPEEDTUNE)})
      if (checked(id)) found = found ? -1 : id;
    return found;
  }
};

// The program's own start-up, qroStart with the command line main hands to
// qroMain, sets every state record to its documented start value, whatever
// an earlier start in the same process (and the hook library on the desktop)
// was left with.
TEST_F(SettingsTest, StartUpGivesEveryStateRecordItsStartValue) {
  // An earlier start that changed every setting it could.
  run_program();
  add_group("Smoke");
  add_case("Smoke", "Login");
  for (USHORT cmd : {USHORT(IDM_RECORDBEEPING), USHORT(IDM_RUNBEEPING), USHORT(IDM_LOGGING),
                     USHORT(IDM_DELAY0 + 3), USHORT(IDM_SPEEDFASTER)})
    command(cmd);
  tune("0", true);
  JHKDLL_SETSTOPRECORDKEY(0x3F);
  JHKDLL_SETSTOPPLAYKEY(0x40);
  command(IDM_SAVE);
  RMT_SETRETURNVALUE(RMT_RC_FAILED);
  end();
  // And whatever else a process may leave in the records.
  memset(qroApp(), 0xA5, sizeof *qroApp());
  memset(qroReplayState(), 0x5A, sizeof *qroReplayState());

  // main(argc, argv) is qroMain(argc, argv), whose start-up is qroStart
  // with the same arguments: start() calls it with {"quintaro"}, as a start
  // without arguments gives it.
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);

  const PAPPSTATE a = app();
  const PREPLAYSTATE r = qroReplayState();
  struct Number {
    const char* field;
    long long value, start;
  } const kNumbers[] = {
      // AppState
      {"fDebugTrace", a->fDebugTrace, 0},
      {"fHide", a->fHide, 0},
      {"fStartFailed", a->fStartFailed, 0},
      {"fLogging", a->fLogging, 1},
      {"fCascade", a->fCascade, 1},
      {"usRecordDelay", a->usRecordDelay, 0},
      {"idRecordDelayItem", a->idRecordDelayItem, IDM_DELAY0},
      {"fRemoteCommand", a->fRemoteCommand, 0},
      {"hwndRemoteList", num(a->hwndRemoteList), 0},
      {"fForever", a->fForever, 0},
      {"fAllGroups", a->fAllGroups, 0},
      {"fPlayingGroup", a->fPlayingGroup, 0},
      {"fPlayingCases", a->fPlayingCases, 0},
      {"iGroup", a->iGroup, 0},
      {"iCase", a->iCase, 0},
      {"hwndRunList", num(a->hwndRunList), 0},
      {"usRunMode", a->usRunMode, 0},
      // ReplayState
      {"fRecording", r->fRecording, 0},
      {"fPlaying", r->fPlaying, 0},
      {"fRecordBeeping", r->fRecordBeeping, 0},
      {"fRunBeeping", r->fRunBeeping, 0},
      {"fIndicatorRec", r->fIndicatorRec, 0},
      {"fIndicatorPlay", r->fIndicatorPlay, 0},
      {"pRecordingFile", num(r->pRecordingFile), 0},
      {"pJournalTrace", num(r->pJournalTrace), 0},
      {"usBitmapStyle", r->usBitmapStyle, BITMAP_NONE},
      {"usConfirmStyle", r->usConfirmStyle, CONFIRM_NONE},
      {"ulSettleMs", (long long)r->ulSettleMs, QRO_SETTLE_DEFAULT},
      {"ulTimeoutMs", (long long)r->ulTimeoutMs, QRO_TIMEOUT_DEFAULT},
      {"ulReplayStart", (long long)r->ulReplayStart, 0},
      {"usTuneIndex", r->usTuneIndex, 5},
      // The hook library's settings
      {"speed adjustment", JHKDLL_GETPLAYSPEED(), -25},
      {"stop-record scan code", JHKDLL_GETSTOPRECORDKEY(), 0x45},
      {"stop-run scan code", JHKDLL_GETSTOPPLAYKEY(), 0x45},
      {"remote return value", RMT_QUERYRETURNVALUE(), 0},
  };
  for (const Number& n : kNumbers) EXPECT_EQ(n.value, n.start) << n.field;
  struct Text {
    const char* field;
    std::string value, start;
  } const kTexts[] = {
      {"szDataDir", a->szDataDir, dir},
      {"szPlFile", a->szPlFile, path("QUINTARO.PL")},
      {"szTraceFile", a->szTraceFile, path("QUINTARO.DAT")},
      {"szLogFile", a->szLogFile, path("QUINTARO.LOG")},
      {"RemotePLRequest.szProduct", a->RemotePLRequest.szProduct, ""},
      {"RemotePLRequest.szLevel", a->RemotePLRequest.szLevel, ""},
      {"RemotePLRequest.szAttachFile", a->RemotePLRequest.szAttachFile, ""},
      {"szCurrentCase", a->szCurrentCase, ""},
      {"szRecordCase", a->szRecordCase, ""},
      {"szRecordingPath", r->szRecordingPath, path("QUINTARO.BIN")},
      {"szJournalTraceFile", r->szJournalTraceFile, path("QUINTARO.JRN")},
      {"szBitmapPath", r->szBitmapPath, ""},
      {"szProgram", r->szProgram, ""},
      {"szDllName", r->szDllName, ""},
      {"szFunction", r->szFunction, ""},
      {"szFile1", r->szFile1, ""},
      {"szFile2", r->szFile2, ""},
      {"szTempBitmap", r->szTempBitmap, ""},
  };
  for (const Text& t : kTexts) EXPECT_EQ(t.value, t.start) << t.field;
  // What the start itself made: the level chosen, bound to the library.
  ASSERT_NE(pl(), nullptr);
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 1);  // the earlier start's level, reopened
  EXPECT_NE(r->pTransfer, nullptr);
  // Shown as the tester sees them.
  init_menu();
  for (USHORT id : {USHORT(IDM_RECORDBEEPING), USHORT(IDM_RUNBEEPING), USHORT(IDM_HIDEMODE)})
    EXPECT_FALSE(checked(id)) << id;
  EXPECT_TRUE(checked(IDM_LOGGING));
  EXPECT_TRUE(checked(IDM_DELAY0));
  EXPECT_EQ(speed_checked(), IDM_SPEEDNORMAL);
  end();
}

// Tune... opens on the index in use with Normal checked at 5; Cancel keeps
// the speed, also one that Faster set since; Ok applies the index, and the
// dialog opens on it next time.
TEST_F(SettingsTest, TuneOpensOnTheIndexInUseAndOnlyOkAppliesIt) {
  run_program();
  Opened first = tune("0", false);
  EXPECT_EQ(first.index, "5");
  EXPECT_TRUE(first.normal);
  EXPECT_EQ(JHKDLL_GETPLAYSPEED(), -25) << "Cancel kept normal speed";
  EXPECT_EQ(qroReplayState()->usTuneIndex, 5);
  command(IDM_SPEEDFASTER);
  tune(nullptr, false);
  EXPECT_EQ(JHKDLL_GETPLAYSPEED(), -125) << "Cancel kept Faster";
  Opened again = tune("7", true);
  EXPECT_EQ(again.index, "5");
  EXPECT_EQ(JHKDLL_GETPLAYSPEED(), 75) << "Ok at 7: (7 - 5) x 50 - 25";
  Opened third = tune(nullptr, false);
  EXPECT_EQ(third.index, "7");
  EXPECT_FALSE(third.normal);
  EXPECT_EQ(JHKDLL_GETPLAYSPEED(), 75);
  end();
}

// The Run Speed menu checks the item whose one step from normal the speed
// is, and none at any other speed.
TEST_F(SettingsTest, RunSpeedMenuMarksTheSpeedInUse) {
  struct Row {
    const char* after;
    std::vector<USHORT> commands;
    const char* tuned;  // typed into Tune, then Ok; null: no Tune
    int checked;        // 0: none
  } const kRows[] = {
      {"the start", {}, nullptr, IDM_SPEEDNORMAL},
      {"Faster", {IDM_SPEEDFASTER}, nullptr, IDM_SPEEDFASTER},
      {"two Faster", {IDM_SPEEDFASTER, IDM_SPEEDFASTER}, nullptr, 0},
      {"Slower", {IDM_SPEEDSLOWER}, nullptr, IDM_SPEEDSLOWER},
      {"two Slower", {IDM_SPEEDSLOWER, IDM_SPEEDSLOWER}, nullptr, 0},
      {"Faster, then Normal", {IDM_SPEEDFASTER, IDM_SPEEDNORMAL}, nullptr, IDM_SPEEDNORMAL},
      {"Tune 7 (+75 ms, the speed Slower gives)", {}, "7", IDM_SPEEDSLOWER},
      {"Tune 8", {}, "8", 0},
      {"Tune 3 (-125 ms, the speed Faster gives)", {}, "3", IDM_SPEEDFASTER},
      {"Tune 5", {IDM_SPEEDSLOWER}, "5", IDM_SPEEDNORMAL},
  };
  run_program();
  bool first = true;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.after);
    if (!first) command(IDM_SPEEDNORMAL);
    first = false;
    for (USHORT cmd : row.commands) command(cmd);
    if (row.tuned) tune(row.tuned, true);
    EXPECT_EQ(speed_checked(), row.checked);
  }
  end();
}

// The hotkey dialog has a title bar naming the key it sets: found by that
// title on the desktop and moved by dragging it.
TEST_F(SettingsTest, HotkeyDialogIsFoundByItsTitleAndMovedByItsTitleBar) {
  struct Row {
    USHORT command;
    const char* title;
  } const kRows[] = {{IDM_STOPRECORDKEY, "Stop Record Hotkey"}, {IDM_STOPRUNKEY, "Stop Run Hotkey"}};
  run_program();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.title);
    bool driven = false;
    on_window(kHotkeyDlg, [&](HWND dlg) {
      driven = true;
      EXPECT_EQ(text_of(dlg), row.title);
      EXPECT_EQ(UTL_FINDCHILDWINDOW(HWND_DESKTOP, const_cast<PSZ>(row.title)), dlg);
      HWND bar = WinWindowFromID(dlg, FID_TITLEBAR);
      EXPECT_NE(bar, 0u);
      if (bar) {
        EXPECT_EQ(text_of(bar), row.title);
        // The prompt still shows whole under the title bar.
        SWP sbar{}, sprompt{};
        WinQueryWindowPos(bar, &sbar);
        WinQueryWindowPos(WinWindowFromID(dlg, 288), &sprompt);
        EXPECT_LE(sprompt.y + sprompt.cy, sbar.y);
        SWP before{}, after{};
        WinQueryWindowPos(dlg, &before);
        RECTL r{};
        WinQueryWindowRect(bar, &r);
        move_to(bar, r.xRight / 2, r.yTop / 2);
        button(true);
        move_to(bar, r.xRight / 2 + 60, r.yTop / 2 - 40);
        button(false);
        WinQueryWindowPos(dlg, &after);
        EXPECT_EQ(after.x - before.x, 60);
        EXPECT_EQ(after.y - before.y, -40);
        EXPECT_EQ(after.cx, before.cx);
      }
      press(SC_ESCAPE);  // closes it, caught key or not
    });
    command(row.command);
    EXPECT_TRUE(driven);
  }
  end();
}

// The real program, started as a tester starts it (main, then qroMain): it
// begins with the hook library's defaults, whatever an earlier program on the
// desktop set; Cancel in its Tune dialog keeps the speed that Faster gave,
// and Ok on what the dialog opened with gives normal speed: it opened on 5.
// (The dialog's controls belong to the other process; the tests above read
// them in this one.)
TEST_F(SettingsTest, TheProgramItselfStartsAtItsDefaultsAndTuneCancelKeepsTheSpeed) {
  join_desktop();
  write_pl_list({{"Prod", "1", "0.PL"}});
  JHKDLL_SETPLAYSPEED(1000);  // as an earlier program left the library
  JHKDLL_SETSTOPRECORDKEY(0x3F);
  JHKDLL_SETSTOPPLAYKEY(0x40);
  Child c = start_quintaro({"/hide"});  // hide mode opens the first product level by itself
  struct Round {
    USHORT button;  // closes the Tune dialog
    LONG speed;     // read back once it has closed
  } rounds[] = {{DID_CANCEL, 0}, {QRO_TUNE_OK, 0}};
  size_t round = 0;
  HWND client = 0, dlg = 0;
  LONG at_start = 0;
  UCHAR record_key = 0, run_key = 0;
  auto post_command = [&](USHORT id) {
    WinPostMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  };
  int rc = wait_quintaro(c, 20000, [&] {
    if (!client) {
      client = RMT_QUERYREADYWINDOW(nullptr);
      if (!client) return;
      at_start = JHKDLL_GETPLAYSPEED();
      record_key = JHKDLL_GETSTOPRECORDKEY();
      run_key = JHKDLL_GETSTOPPLAYKEY();
      post_command(IDM_SPEEDFASTER);
      post_command(IDM_SPEEDTUNE);
      return;
    }
    if (round >= 2) return;
    if (!dlg) {
      dlg = UTL_FINDCHILDWINDOW(HWND_DESKTOP, const_cast<PSZ>("Specify Case Execution Speed"));
      if (dlg)
        WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(rounds[round].button),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      return;
    }
    if (WinIsWindow(hab, dlg)) return;
    dlg = 0;
    rounds[round].speed = JHKDLL_GETPLAYSPEED();
    post_command(++round < 2 ? USHORT(IDM_SPEEDTUNE) : USHORT(IDM_QUIT));
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(round, 2u) << child_stderr(c);
  EXPECT_EQ(at_start, -25);
  EXPECT_EQ(record_key, 0x45);
  EXPECT_EQ(run_key, 0x45);
  EXPECT_EQ(rounds[0].speed, -125) << "Cancel kept Faster";
  EXPECT_EQ(rounds[1].speed, -25) << "Ok on the index shown: 5";
}

}  // namespace
