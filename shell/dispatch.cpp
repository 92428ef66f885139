// The command dispatcher of the main window and the settings its menus
// switch. QRO_WNDPROC hands it every message at or above WM_USER, every
// command and control id (in place of the message number) and a few system
// messages; the routing table below says who does the work.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dialogs.h"
#include "displaylog.h"
#include "klvhooks.h"
#include "klvutils.h"
#include "mainwin.h"
#include "messages.h"
#include "msgbox.h"
#include "paths.h"
#include "replay.h"
#include "resultlog.h"
#include "shell.h"
#include "state.h"
#include "store.h"

namespace {

typedef USHORT (*ROUTEFN)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

PPLOBJECT current(void) { return qroApp()->pCurrentPL; }

// ---- The recording and playback handler, the sequencer, remote requests ----

// The ends of a recording bring the main window back.
bool ends_recording(USHORT msg) {
  return msg == JHK_EXITRECORD || msg == IDM_STOPRECORD || msg == IDM_STOPRECORD2;
}

USHORT to_replay(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  MRESULT mr = qroReplayDispatch(hwnd, msg, mp1, mp2);
  if (ends_recording(msg)) {
    qroRestoreMainWindow(FALSE);
    qroUpdateTitle();
  }
  return msg == JHK_PLAYNEXT ? SHORT1FROMMR(mr) : 0;
}

// ---- The dialogs of the Setup menu, which the replay's commands set ----

USHORT hotkey(HWND hwnd, USHORT msg, MPARAM, MPARAM) {
  qroChooseHotkey(hwnd, msg);
  return 0;
}

// The Tune dialog sets usTuneIndex, and only Ok applies it. The first
// design applied the index whatever button closed the dialog, so Cancel
// undid any Faster or Slower chosen since, and a tester who only looked
// reset the speed.
USHORT tune_speed(HWND hwnd, USHORT, MPARAM, MPARAM) {
  if (qroTuneSpeed(hwnd) == QRO_TUNE_OK) qroApplyTuneIndex();
  return 0;
}

USHORT to_run(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return qroRunDispatch(hwnd, msg, mp1, mp2); }

USHORT to_remote(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return qroRemoteDispatch(hwnd, msg, mp1, mp2);
}

// ---- The list windows' notifications ----

BOOL is_list_box(HWND hwnd) {
  CHAR szClass[8] = "";
  return hwnd && WinQueryClassName(hwnd, sizeof szClass, szClass) && strcmp(szClass, "#7") == 0;
}

// The selection fields describe the window with the focus: the list that
// had it, its kind even while nothing in it is selected, its first
// selected item and that item's name (qroGetSelection leaves the kind and
// the name of the list before when it finds no selection).
void refresh_selection(PPLOBJECT ppl) {
  qroGetSelection(&ppl->hwndSelList, &ppl->sSelKind, &ppl->sSelIndex, ppl->szSelName);
  if (is_list_box(ppl->hwndSelList)) ppl->sSelKind = SHORT(LST_GETLISTDATA(ppl->hwndSelList));
}

USHORT list_select(HWND, USHORT, MPARAM, MPARAM) {
  if (PPLOBJECT ppl = current()) refresh_selection(ppl);
  return 0;
}

USHORT list_enter(HWND hwnd, USHORT, MPARAM, MPARAM) {
  WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_PROPERTIES), 0);
  return 0;
}

// ---- The main window's own system messages ----

USHORT create(HWND hwnd, USHORT, MPARAM, MPARAM) {
  qroCreateClient(hwnd);
  return 0;
}
USHORT destroy(HWND hwnd, USHORT, MPARAM, MPARAM) {
  qroDestroyClient(hwnd);
  return 0;
}
USHORT paint(HWND hwnd, USHORT, MPARAM, MPARAM) {
  qroPaintClient(hwnd);
  return 0;
}
USHORT nothing(HWND, USHORT, MPARAM, MPARAM) { return 0; }

// ---- Menu refresh ----

// The rules run in this order, so that later rules win.
struct MenuRule {
  BOOL (*applies)(const PLOBJECT* ppl);
  BOOL fEnable;
  USHORT aid[12];  // ends at the first 0
};

BOOL always(const PLOBJECT*) { return TRUE; }
BOOL groups_list_selected(const PLOBJECT* ppl) { return ppl->sSelKind == LISTTYPE_GROUPS; }
BOOL clipboard_selected(const PLOBJECT* ppl) {
  return ppl->hwndSelList && ppl->hwndSelList == ppl->hwndClipboard;
}
// A window that is no list box (a minimized group window's frame, the main
// window, another program's window) has nothing selected in it.
BOOL nothing_selected(const PLOBJECT* ppl) {
  return ppl->hwndSelList &&
         (!is_list_box(ppl->hwndSelList) || LST_GETSELECTION(ppl->hwndSelList, LIT_FIRST) == LIT_NONE);
}
BOOL no_list_focused(const PLOBJECT* ppl) { return ppl->hwndSelList && !is_list_box(ppl->hwndSelList); }
BOOL groups_empty(const PLOBJECT* ppl) { return LST_SIZE(ppl->hwndGroups) <= 0; }
BOOL clipboard_empty(const PLOBJECT* ppl) { return LST_SIZE(ppl->hwndClipboard) <= 0; }

constexpr MenuRule kMenuRules[] = {
    {always,
     TRUE,
     {IDM_PROPERTIES, IDM_RECORD, IDM_CASESETTINGS, IDM_RUN, IDM_RUNFOREVER, IDM_RUNALLGROUPS,
      IDM_RUNALLGROUPSFOREVER, IDM_CUT, IDM_COPY, IDM_PASTE}},
    // Case Settings is a case-only command, as Record is.
    {groups_list_selected, FALSE, {IDM_COPY, IDM_PASTE, IDM_RECORD, IDM_CASESETTINGS}},
    {clipboard_selected,
     FALSE,
     {IDM_CUT, IDM_COPY, IDM_PASTE, IDM_PROPERTIES, IDM_RECORD, IDM_CASESETTINGS, IDM_RUN, IDM_RUNFOREVER}},
    {nothing_selected,
     FALSE,
     {IDM_CUT, IDM_COPY, IDM_PROPERTIES, IDM_RECORD, IDM_CASESETTINGS, IDM_RUN, IDM_RUNFOREVER}},
    // Without a list there is no group to paste into either.
    {no_list_focused, FALSE, {IDM_PASTE}},
    {groups_empty, FALSE, {IDM_RUN, IDM_RUNFOREVER, IDM_RUNALLGROUPS, IDM_RUNALLGROUPSFOREVER}},
    {clipboard_empty, FALSE, {IDM_PASTE}},
};

USHORT init_menu(HWND, USHORT, MPARAM, MPARAM mp2) {
  PAPPSTATE app = qroApp();
  HWND hwndBar = WinWindowFromID(app->hwndFrame, FID_MENU);
  HWND hwndMenu = HWNDFROMMP(mp2) ? HWNDFROMMP(mp2) : hwndBar;
  qroRefreshWindowsMenu(hwndBar);
  if (PPLOBJECT ppl = current()) {
    // The focus moves where no list tells of it (a minimized group window's
    // frame, a window that went, another program): the rules read the
    // window that has it now. Until a list first reports, the fields stay
    // empty and the selection rules do not apply.
    if (ppl->hwndSelList) refresh_selection(ppl);
    for (const MenuRule& r : kMenuRules)
      if (r.applies(ppl))
        for (USHORT id : r.aid)
          if (id) UTL_ENABLEMENUITEM(hwndMenu, id, r.fEnable);
  }
  PREPLAYSTATE rs = qroReplayState();
  UTL_CHECKMENUITEM(hwndMenu, IDM_RECORDBEEPING, rs->fRecordBeeping != 0);
  UTL_CHECKMENUITEM(hwndMenu, IDM_RUNBEEPING, rs->fRunBeeping != 0);
  UTL_CHECKMENUITEM(hwndMenu, IDM_LOGGING, app->fLogging != 0);
  UTL_CHECKMENUITEM(hwndMenu, IDM_HIDEMODE, app->fHide != 0);
  for (USHORT id = IDM_DELAY0; id <= IDM_DELAY60; ++id) UTL_CHECKMENUITEM(hwndMenu, id, FALSE);
  UTL_CHECKMENUITEM(hwndMenu, app->idRecordDelayItem, TRUE);
  // Run Speed: the item whose one step from normal the speed is, else none.
  constexpr USHORT kSpeedItems[] = {IDM_SPEEDNORMAL, IDM_SPEEDFASTER, IDM_SPEEDSLOWER};
  const USHORT idSpeed = qroSpeedItem();
  for (USHORT id : kSpeedItems) UTL_CHECKMENUITEM(hwndMenu, id, id == idSpeed);
  return 0;
}

// ---- Group window arrangement ----

USHORT minimize_all(HWND, USHORT, MPARAM, MPARAM) {
  qroMinimizeGroups(TRUE);
  return 0;
}
USHORT cascade_all(HWND, USHORT, MPARAM, MPARAM) {
  qroCascadeGroups(TRUE);
  return 0;
}
USHORT select_window(HWND, USHORT id, MPARAM, MPARAM) {
  qroSelectWindow(id);
  return 0;
}

// ---- The store's commands ----

USHORT show_lists(HWND, USHORT, MPARAM, MPARAM) {
  if (current()) qroShowLists(current());
  return 0;
}

// A remote client that gave Save or Save and Quit (RMT_COMMAND) is released
// once the save is done, told whether the data file was written: a save
// that was refused or failed never reads as done.
void release_save(USHORT rc) {
  if (!qroApp()->fRemoteCommand) return;
  RMT_SETRETURNVALUE(rc);
  qroSignalRemote();
}

USHORT store_command(HWND, USHORT id, MPARAM, MPARAM) {
  PPLOBJECT ppl = current();
  if (!ppl) {
    if (id == IDM_SAVE) release_save(RMT_RC_NOTFOUND);
    return 0;
  }
  switch (id) {
    case IDM_CREATE:
      qroCreateObject(ppl);
      break;
    case IDM_PROPERTIES:
      qroObjectProperties(ppl, qroApp()->hwndClient);
      break;
    case IDM_SAVE:
      release_save(qroSavePL(ppl) ? RMT_RC_ACCEPTED : RMT_RC_NOTSAVED);
      break;
    case IDM_CUT:
      qroCutCopy(ppl, TRUE);
      break;
    case IDM_COPY:
      qroCutCopy(ppl, FALSE);
      break;
    case IDM_PASTE: {
      USHORT code = OBJ_OK;
      qroPaste(ppl, &code);
      break;
    }
    case IDM_RENAME:
      qroRenameObject(ppl);
      break;
    case IDM_CASESETTINGS:
      qroCaseSettingsCommand(ppl);
      break;
    case IDM_IMPORT:
      qroImport(ppl);
      break;
    case IDM_EXPORT:
      qroExport(ppl);
      break;
    default:
      break;
  }
  return 0;
}

// ---- Product-Level menu ----

USHORT quit(HWND hwnd, USHORT, MPARAM, MPARAM) {
  WinPostMsg(hwnd, WM_CLOSE, 0, 0);
  return 0;
}

USHORT save_and_quit(HWND hwnd, USHORT, MPARAM, MPARAM) {
  // A save that failed keeps the program open with its changes: quitting
  // now would drop them without a question.
  if (PPLOBJECT ppl = current()) {
    if (!qroSavePL(ppl)) {
      release_save(RMT_RC_NOTSAVED);
      return 0;
    }
    ppl->fModified = 0;
  }
  release_save(RMT_RC_ACCEPTED);
  WinPostMsg(hwnd, WM_CLOSE, 0, 0);
  return 0;
}

USHORT open(HWND, USHORT, MPARAM, MPARAM) {
  PAPPSTATE app = qroApp();
  // 1., 2. The product level to open.
  PLENTRY entry;
  memset(&entry, 0, sizeof entry);
  if (app->fHide) entry = app->RemotePLRequest;
  if (!qroChooseProductLevel(&entry, app->hwndClient)) {
    RMT_SETRETURNVALUE(5);
    qroSignalRemote();
    return 0;
  }
  // 3. The open one is closed, its changes saved when the tester says so.
  if (PPLOBJECT ppl = current()) {
    BOOL fSave = FALSE;
    if (ppl->fModified) {
      CHAR szCaption[QRO_CCHPATH];
      snprintf(szCaption, sizeof szCaption, "Closing the %s - %s Product Level", ppl->hdr.szProduct,
               ppl->hdr.szLevel);
      fSave = qroAskSaveChanges(szCaption);
    }
    qroClosePL(app->hwndClient, fSave);
    app->pCurrentPL = nullptr;
  }
  // 4., 5. The chosen one.
  snprintf(app->szPLDataFile, sizeof app->szPLDataFile, "%s", entry.szAttachFile);
  qroPrependPath(app->szPLDataFile);
  qroNewProductLevel(&app->pCurrentPL, app->hwndClient, app->szPLDataFile);
  if (PPLOBJECT ppl = current()) {
    memcpy(ppl->hdr.szProduct, entry.szProduct, sizeof ppl->hdr.szProduct);
    memcpy(ppl->hdr.szLevel, entry.szLevel, sizeof ppl->hdr.szLevel);
    memcpy(ppl->hdr.szAttachFile, entry.szAttachFile, sizeof ppl->hdr.szAttachFile);
    qroStripPath(ppl->hdr.szAttachFile);
  }
  // 6. Title; one pel larger, so that WM_SIZE lays the new lists out.
  qroUpdateTitle();
  SWP swp{};
  WinQueryWindowPos(app->hwndFrame, &swp);
  WinSetWindowPos(app->hwndFrame, 0, 0, 0, SHORT(swp.cx + 1), SHORT(swp.cy + 1), SWP_SIZE);
  // The places the level was saved with win over that layout.
  qroRestorePlaces(current());
  // 7., 8. A remote client learns that the file was refused (the reason
  // went to standard error and the trace with the store's message).
  qroLogOpened(entry.szProduct, entry.szLevel);
  if (current() && current()->fReadOnly) RMT_SETRETURNVALUE(RMT_RC_REFUSED);
  qroSignalRemote();
  return 0;
}

USHORT about(HWND, USHORT, MPARAM, MPARAM) {
  PAPPSTATE app = qroApp();
  CHAR szCaption[QRO_CCHPATH] = {};
  WinLoadString(app->hab, 0, QRO_IDS_TITLE, sizeof szCaption, szCaption);
  qroMessageBox(HWND_DESKTOP, app->hwndClient, app->szAboutText, szCaption, 0, MB_OK | MB_MOVEABLE);
  return 0;
}

// ---- Setup menu ----

USHORT logging(HWND, USHORT, MPARAM, MPARAM) {
  PAPPSTATE app = qroApp();
  DumpObjects(app->pCurrentPL);
  app->fLogging = app->fLogging ? 0 : 1;
  qroSignalRemote();
  return 0;
}

void show_frame(BOOL fHide) {
  WinSetWindowPos(qroApp()->hwndFrame, 0, 0, 0, 0, 0, fHide ? SWP_HIDE : SWP_SHOW);
}

USHORT hide_mode(HWND, USHORT, MPARAM, MPARAM mp2) {
  PAPPSTATE app = qroApp();
  HSEM hsem = 0;
  if (DosOpenSem(&hsem, RMT_SEMNAME) == 0) {
    // A remote client waits: it says which mode.
    app->fHide = SHORT1FROMMP(mp2) ? 1 : 0;
    show_frame(app->fHide);
    DosSemClear(hsem);
    DosCloseSem(hsem);
    return 0;
  }
  if (qroMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Are you sure you want to enter Hide Mode ?",
                    "Hide Mode Confirmation", 77, MB_YESNO) != MBID_YES)
    return 0;
  app->fHide = app->fHide ? 0 : 1;
  show_frame(app->fHide);
  return 0;
}

// The record delay of each item, 5200 upwards, in seconds.
constexpr USHORT kRecordDelays[] = {0, 5, 10, 15, 30, 60};
static_assert(sizeof kRecordDelays / sizeof kRecordDelays[0] == IDM_DELAY60 - IDM_DELAY0 + 1,
              "a delay per item");

USHORT record_delay(HWND, USHORT id, MPARAM, MPARAM) {
  PAPPSTATE app = qroApp();
  app->idRecordDelayItem = id;
  app->usRecordDelay = kRecordDelays[id - IDM_DELAY0];
  return 0;
}

// ---- Record ----

USHORT record(HWND hwnd, USHORT, MPARAM, MPARAM) {
  qroRecordCommand(hwnd);
  return 0;
}
USHORT record_now(HWND hwnd, USHORT, MPARAM, MPARAM) {
  qroRecordNow(hwnd);
  return 0;
}

// ---- The routing table ----

struct Route {
  USHORT first, last;  // message numbers or command ids
  ROUTEFN pfn;
};

// The first route that holds a number takes it.
constexpr Route kRoutes[] = {
    // The hotkey and Tune dialogs (before the speed commands' range).
    {IDM_STOPRECORDKEY, IDM_STOPRUNKEY, hotkey},
    {IDM_SPEEDTUNE, IDM_SPEEDTUNE, tune_speed},
    // The recording and playback handler.
    {JHK_RECORDMSG, JHK_EXITPLAY, to_replay},
    {QRO_STOPRUNPRESSED, QRO_STOPRUNPRESSED, to_replay},
    {WM_TIMER, WM_TIMER, to_replay},  // QRO_WNDPROC keeps the record-delay timer
    {IDM_RECORDBEEPING, IDM_RUNBEEPING, to_replay},
    {IDM_SPEEDNORMAL, IDM_SPEEDSLOWER, to_replay},
    {IDM_STOPRECORD, IDM_STOPRECORD, to_replay},
    {IDM_PLAYDEFAULT, IDM_PLAYDEFAULT, to_replay},
    {IDM_RECORDDEFAULT, IDM_PLAYLAST, to_replay},
    // The run sequencer.
    {IDM_RUN, IDM_RUNALLGROUPSFOREVER, to_run},
    {QRO_PLAYNEXTCASE, QRO_ABORTRUN, to_run},
    // Remote requests.
    {RMT_OPEN_PRODUCTLEVEL, RMT_QUERY, to_remote},
    // The list windows.
    {LSTN_SELECT, LSTN_SELECT, list_select},
    {LSTN_ENTER, LSTN_ENTER, list_enter},
    // The main window.
    {WM_CREATE, WM_CREATE, create},
    {WM_DESTROY, WM_DESTROY, destroy},
    {WM_PAINT, WM_PAINT, paint},
    {WM_ACTIVATE, WM_ACTIVATE, nothing},
    {WM_INITMENU, WM_INITMENU, init_menu},
    // Arrangement and the Windows menu.
    {IDM_MINIMIZEALL, IDM_MINIMIZEALL, minimize_all},
    {IDM_CASCADEALL, IDM_CASCADEALL, cascade_all},
    {IDM_WINDOWSEP, 0xFFFF, select_window},
    {IDM_SHOWLISTS, IDM_SHOWLISTS, show_lists},
    // The store.
    {IDM_CREATE, IDM_CREATE, store_command},
    {IDM_PROPERTIES, IDM_PROPERTIES, store_command},
    {IDM_SAVE, IDM_SAVE, store_command},
    {IDM_CUT, IDM_CASESETTINGS, store_command},
    {IDM_IMPORT, IDM_EXPORT, store_command},
    // This file's commands.
    {IDM_QUIT, IDM_QUIT, quit},
    {IDM_SAVEQUIT, IDM_SAVEQUIT, save_and_quit},
    {IDM_OPEN, IDM_OPEN, open},
    {IDM_DISPLAYLOG, IDM_DISPLAYLOG, qroDisplayLog},
    {IDM_ABOUT, IDM_ABOUT, about},
    {IDM_LOGGING, IDM_LOGGING, logging},
    {IDM_HIDEMODE, IDM_HIDEMODE, hide_mode},
    {IDM_DELAY0, IDM_DELAY60, record_delay},
    {IDM_RECORD, IDM_RECORD, record},
    {IDM_RECORDNOW, IDM_RECORDNOW, record_now},
};

}  // namespace

USHORT qroDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  for (const Route& r : kRoutes)
    if (msg >= r.first && msg <= r.last) return r.pfn(hwnd, msg, mp1, mp2);
  // Every other id, the pulldowns' own among them.
  return SHORT1FROMMR(WinDefWindowProc(hwnd, msg, mp1, mp2));
}
