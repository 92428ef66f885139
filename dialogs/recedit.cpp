// Dialog 259, the recording editor: a case's Recording File as a list of
// event lines, edited in the list and written back on Ok.
//
// Nothing the editor does leaves a recording cut or half written. A
// recording whose lines would not all fit in the list box is not opened (a
// shorter list written back would drop the rest). Ok and Insert build the
// new recording in memory and write it whole (a temporary file renamed over
// the old one); when that fails the old file stays as it was and the dialog
// stays open with the reason shown. Each line keeps its record range in its
// item handle as two 32-bit numbers, so recordings of any length are read
// back whole.
//
// Ok changes only what the tester changed (evlist.cpp): the records of lines
// nobody touched are written back as they were, byte for byte, where the
// older rule rebuilt every text line at one time stamp and moved the records
// after a deleted line earlier. Records that are new (an Insert's, the
// characters added to a text line) take their times from their neighbours,
// spread evenly over the gap between them (qroSpreadNewTimes), so the gaps
// of the records around them stay. Delete asks nothing; Ok then tells how
// many records changed against the recording as the editor opened it (an
// Insert, written at once, counts too): in a message box, as the dialog is
// gone after Ok, which in hide mode waits for no one.
//
// What changes a case's recording marks the open product level modified: an
// Ok that wrote other bytes or gave the recording a new name, and every
// Insert, which is written at once. An Ok that wrote the same bytes back
// under the same name is no change.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "evlist.h"
#include "klvhooks.h"
#include "klvutils.h"
#include "msgbox.h"
#include "paths.h"
#include "rectext.h"
#include "replay.h"
#include "state.h"
#include "store.h"

namespace {

constexpr USHORT kDlgId = 259;
constexpr USHORT kIdCaseName = 270;
constexpr USHORT kIdList = 282;
constexpr USHORT kIdFileName = 284;
constexpr USHORT kIdKey = 285;
constexpr USHORT kIdUpDown = 286;
constexpr USHORT kIdText = 290;
constexpr USHORT kIdApply = 291;
constexpr USHORT kIdOk = 262;
constexpr USHORT kIdInsert = 283;
constexpr USHORT kIdDelete = 261;
constexpr USHORT kTidInsert = 1;
constexpr USHORT kMsgBoxId = 77;
constexpr size_t kCchFull = 2 * QRO_CCHPATH;  // a data-directory file name with its directory

const char kTitle[] = "Edit Case Recording File";
const char kNotFound[] = "Recording file could not be found !";
const char kNotFoundTitle[] = "Edit Recording File";
const char kRenameFailed[] = "The recording file could not be renamed\n Error %u";
const char kRenameTitle[] = "Recording File Name Error";
const char kNotWritten[] = "The recording file could not be written\n Error %u";
const char kChanged[] = "%lu records changed";
const char kChangedOne[] = "1 record changed";
const char kTooMany[] = "The recording has too many events to be edited: %lu lines, at most %u.";

struct Editor {
  HWND hwnd = 0;
  PCASEREC pcase = nullptr;
  SHORT iSelected = LIT_NONE;  // the line last selected
  // The recording starts with a begin record: line 0 is its line, which is
  // never deleted, changed or preceded by an insertion.
  bool fBegin = false;
  // While an insertion is being recorded:
  bool inserting = false;
  SHORT iInsertAt = LIT_NONE;
  CHAR szTempFile[kCchFull] = {};
  USHORT fSavedLogging = 0;
  HWND hwndHidden = 0;       // the owner's window, hidden meanwhile
  std::vector<BYTE> opened;  // the recording as the editor opened it
};
Editor g_ed;

HWND list() { return WinWindowFromID(g_ed.hwnd, kIdList); }
SHORT count() { return SHORT(SHORT1FROMMR(WinSendMsg(list(), LM_QUERYITEMCOUNT, 0, 0))); }

// A data-directory file name completed with its directory.
std::string full_path(PCSZ pszName) {
  CHAR buf[kCchFull] = {};
  snprintf(buf, sizeof buf, "%s", pszName);
  qroPrependPath(buf);
  return buf;
}

void message(PCSZ pszText, PCSZ pszCaption, USHORT flStyle) {
  HWND owner = WinIsWindowVisible(g_ed.hwnd) ? g_ed.hwnd : WinQueryWindow(g_ed.hwnd, QW_OWNER);
  qroMessageBox(HWND_DESKTOP, owner, pszText, pszCaption, kMsgBoxId, flStyle);
}

void message_code(PCSZ pszFormat, PCSZ pszCaption, unsigned code) {
  char text[160];
  snprintf(text, sizeof text, pszFormat, code);
  message(text, pszCaption, MB_OK | MB_MOVEABLE);
}

void not_found() { message(kNotFound, kNotFoundTitle, MB_OK | MB_ICONHAND | MB_MOVEABLE); }

void too_many(size_t cLines) {
  char text[160];
  snprintf(text, sizeof text, kTooMany, (unsigned long)cLines, unsigned(QRO_MAXLINES));
  message(text, kNotFoundTitle, MB_OK | MB_ICONHAND | MB_MOVEABLE);
}

// Puts lines into the list from position p on. FALSE when the list box
// refuses one (the caller has made sure they fit).
BOOL insert_lines(const std::vector<EVLINE>& lines, SHORT p) {
  HWND h = list();
  for (const EVLINE& l : lines) {
    SHORT at = SHORT(SHORT1FROMMR(WinSendMsg(h, LM_INSERTITEM, MPFROMSHORT(p), MPFROMP(l.szLine))));
    if (at < 0) return FALSE;
    WinSendMsg(h, LM_SETITEMHANDLE, MPFROMSHORT(at), qroRangeHandle(l.ulFirst, l.ulLast));
    p = SHORT(at + 1);
  }
  return TRUE;
}

std::vector<EVLINE> lines_of_list() {
  HWND h = list();
  SHORT n = count();
  std::vector<EVLINE> out(size_t(n > 0 ? n : 0));
  for (SHORT i = 0; i < n; ++i) {
    EVLINE& l = out[size_t(i)];
    WinSendMsg(h, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof l.szLine), MPFROMP(l.szLine));
    MPARAM r = WinSendMsg(h, LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0);
    l.ulFirst = qroRangeFirst(r);
    l.ulLast = qroRangeLast(r);
  }
  return out;
}

void clear_details() {
  for (USHORT id : {kIdKey, kIdUpDown, kIdText}) WinSetDlgItemText(g_ed.hwnd, id, const_cast<PSZ>(""));
}

// ---- opening --------------------------------------------------------------

BOOL open_editor(HWND hwnd, PCASEREC pcase) {
  g_ed = Editor{};
  g_ed.hwnd = hwnd;
  g_ed.pcase = pcase;
  WinSetDlgItemText(hwnd, kIdCaseName, pcase->hdr.szName);
  // The texts the editor reads back are up to 255 characters long.
  WinSendDlgItemMsg(hwnd, kIdText, EM_SETTEXTLIMIT, MPFROMSHORT(QRO_CCHLINE - 1), 0);
  WinSendDlgItemMsg(hwnd, kIdFileName, EM_SETTEXTLIMIT, MPFROMSHORT(QRO_CCHPATH - 1), 0);
  std::vector<BYTE> rec;
  if (!qroReadFileBytes(full_path(pcase->hdr.szAttachFile).c_str(), &rec)) {
    not_found();
    return FALSE;
  }
  g_ed.fBegin = qroHasBeginRecord(rec.data(), rec.size()) != FALSE;
  g_ed.opened = rec;
  std::vector<EVLINE> lines;
  qroBuildEventLines(rec.data(), ULONG(rec.size() / QRO_RECSIZE), 0, &lines);
  if (lines.size() > QRO_MAXLINES || !insert_lines(lines, 0)) {
    too_many(lines.size());
    return FALSE;
  }
  WinSetWindowText(hwnd, const_cast<PSZ>(kTitle));
  qroSetListColors(list(), 2, -1);
  WinSetDlgItemText(hwnd, kIdFileName, pcase->hdr.szAttachFile);
  return TRUE;
}

// ---- showing a line, Apply, Delete -----------------------------------------

bool is_begin_line(SHORT i) { return g_ed.fBegin && i == 0; }

void show_line() {
  clear_details();
  HWND h = list();
  g_ed.iSelected = SHORT(SHORT1FROMMR(WinSendMsg(h, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
  if (g_ed.iSelected == LIT_NONE || is_begin_line(g_ed.iSelected)) return;
  CHAR line[QRO_CCHLINE] = {};
  WinSendMsg(h, LM_QUERYITEMTEXT, MPFROM2SHORT(g_ed.iSelected, sizeof line), MPFROMP(line));
  if (!strcmp(line, "MM") || !strcmp(line, "JN")) return;
  if (strstr(line, " UP")) {
    WinSetDlgItemText(g_ed.hwnd, kIdUpDown, const_cast<PSZ>("UP"));
    WinSetDlgItemText(g_ed.hwnd, kIdKey, line);
  } else if (strstr(line, " DOWN")) {
    WinSetDlgItemText(g_ed.hwnd, kIdUpDown, const_cast<PSZ>("DOWN"));
    WinSetDlgItemText(g_ed.hwnd, kIdKey, line);
  } else {
    WinSetDlgItemText(g_ed.hwnd, kIdText, line);
  }
}

void apply() {
  if (g_ed.iSelected < 0 || g_ed.iSelected >= count() || is_begin_line(g_ed.iSelected)) return;
  CHAR text[QRO_CCHLINE] = {};
  WinQueryDlgItemText(g_ed.hwnd, kIdText, sizeof text, text);
  WinSendMsg(list(), LM_SETITEMTEXT, MPFROMSHORT(g_ed.iSelected), MPFROMP(text));
}

void delete_selected() {
  HWND h = list();
  for (SHORT i;
       (i = SHORT(SHORT1FROMMR(WinSendMsg(h, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)))) != LIT_NONE;) {
    if (is_begin_line(i)) {  // it stays: only its selection goes
      WinSendMsg(h, LM_SELECTITEM, MPFROMSHORT(i), MPFROMSHORT(FALSE));
      break;
    }
    if (SHORT(SHORT1FROMMR(WinSendMsg(h, LM_DELETEITEM, MPFROMSHORT(i), 0))) < 0) break;
  }
  g_ed.iSelected = LIT_NONE;
  clear_details();
}

// ---- Insert ---------------------------------------------------------------

// The owner's top-level window: the one to get out of the way.
HWND owner_window() {
  HWND h = WinQueryWindow(g_ed.hwnd, QW_OWNER);
  while (h && h != HWND_DESKTOP) {
    HWND p = WinQueryWindow(h, QW_PARENT);
    if (!p || p == HWND_DESKTOP) return h;
    h = p;
  }
  return 0;
}

void show_again() {
  if (g_ed.hwndHidden && WinIsWindow(0, g_ed.hwndHidden)) WinShowWindow(g_ed.hwndHidden, TRUE);
  g_ed.hwndHidden = 0;
  WinSetWindowPos(g_ed.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
}

void begin_insert() {
  g_ed.iInsertAt = SHORT(SHORT1FROMMR(WinSendMsg(list(), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
  g_ed.fSavedLogging = qroApp()->fLogging;
  qroApp()->fLogging = 0;
  // The end of this recording saves no screen picture.
  CASEREC none{};
  none.usConfirmStyle = CONFIRM_NONE;
  none.usBitmapStyle = BITMAP_NONE;
  qroSetConfirmation(&none);
  g_ed.hwndHidden = owner_window();
  if (g_ed.hwndHidden) WinShowWindow(g_ed.hwndHidden, FALSE);
  // Out of the way and no longer active: the events go where the user puts them.
  WinSetWindowPos(g_ed.hwnd, 0, 0, 0, 0, 0, SWP_HIDE | SWP_DEACTIVATE);
  snprintf(g_ed.szTempFile, sizeof g_ed.szTempFile, "%s", qroApp()->szDataDir);
  if (strlen(g_ed.szTempFile) >= UTL_CCHFILENAME ||
      !UTL_UNIQUEFILENAME(g_ed.szTempFile, const_cast<PSZ>("TMP"))) {
    int err = errno;
    qroApp()->fLogging = g_ed.fSavedLogging;
    g_ed.szTempFile[0] = 0;
    show_again();
    message_code(kNotWritten, kNotFoundTitle, unsigned(err));
    return;
  }
  g_ed.inserting = true;
  JHKDLL_BEGINRECORD(g_ed.szTempFile, "", JHKDLL_GETSTOPRECORDKEY());
  WinStartTimer(WinQueryAnchorBlock(g_ed.hwnd), g_ed.hwnd, kTidInsert, 1000);
}

void mark_modified() {
  if (PPLOBJECT ppl = qroApp()->pCurrentPL) ppl->fModified = 1;
}

void drop_temp() {
  if (g_ed.szTempFile[0]) DosDelete(g_ed.szTempFile, 0);
  g_ed.szTempFile[0] = 0;
}

// The recording has ended: splice it in before the line at the insertion
// position, in the file and in the list.
void finish_insert() {
  g_ed.inserting = false;
  qroApp()->fLogging = g_ed.fSavedLogging;
  WinStopTimer(WinQueryAnchorBlock(g_ed.hwnd), g_ed.hwnd, kTidInsert);
  show_again();
  const SHORT n = count();
  SHORT pos = g_ed.iInsertAt == LIT_NONE ? SHORT(n - 1) : g_ed.iInsertAt;
  if (pos < 0 || pos > n) pos = n < 0 ? 0 : n;
  if (g_ed.fBegin && pos < 1) pos = 1;  // nothing goes before the begin record
  const std::string path = full_path(g_ed.pcase->hdr.szAttachFile);
  std::vector<BYTE> rec, ins, out;
  if (!qroReadFileBytes(path.c_str(), &rec) || !qroReadFileBytes(g_ed.szTempFile, &ins)) {
    not_found();
    drop_temp();
    return;
  }
  qroDropBeginRecord(&ins);  // where the insertion was recorded from means nothing here
  const ULONG cRec = ULONG(rec.size() / QRO_RECSIZE);
  const ULONG s = pos < n ? qroRangeFirst(WinSendMsg(list(), LM_QUERYITEMHANDLE, MPFROMSHORT(pos), 0)) : cRec;
  std::vector<EVLINE> added;
  qroBuildEventLines(ins.data(), ULONG(ins.size() / QRO_RECSIZE), s, &added);
  if (size_t(n) + added.size() > QRO_MAXLINES) {
    too_many(size_t(n) + added.size());
    drop_temp();
    return;
  }
  const ULONG k = qroSpliceRecords(rec.data(), rec.size(), s, ins.data(), ins.size(), &out);
  qroSpreadNewTimes(out.data(), ULONG(out.size() / QRO_RECSIZE), s, k);
  if (k && !qroWriteFileWhole(path.c_str(), out.data(), out.size())) {
    message_code(kNotWritten, kNotFoundTitle, unsigned(errno));
    drop_temp();
    return;
  }
  if (k) mark_modified();
  HWND h = list();
  for (SHORT i = pos; i < n; ++i) {
    MPARAM r = WinSendMsg(h, LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0);
    WinSendMsg(h, LM_SETITEMHANDLE, MPFROMSHORT(i),
               qroRangeHandle(qroRangeFirst(r) + k, qroRangeLast(r) + k));
  }
  insert_lines(added, pos);
  if (g_ed.iSelected >= pos) g_ed.iSelected = SHORT(g_ed.iSelected + SHORT(added.size()));
  drop_temp();
}

// ---- Ok -------------------------------------------------------------------

// TRUE when the recording was written back (the dialog may close).
BOOL save() {
  PCASEREC pc = g_ed.pcase;
  CHAR name[QRO_CCHPATH] = {};
  WinQueryDlgItemText(g_ed.hwnd, kIdFileName, sizeof name, name);
  // A new name is a copy of the recording under that name, in the data
  // directory, where the case will look for it.
  const bool rename = strcmp(name, pc->hdr.szAttachFile) != 0;
  if (rename) {
    qroStripPath(name);
    USHORT rc = DosCopy(full_path(pc->hdr.szAttachFile).c_str(), full_path(name).c_str(), DCPY_EXISTING, 0);
    if (rc) {
      message_code(kRenameFailed, kRenameTitle, rc);
      return FALSE;
    }
  }
  const std::string path = full_path(rename ? name : pc->hdr.szAttachFile);
  std::vector<BYTE> rec, out;
  if (!qroReadFileBytes(path.c_str(), &rec)) {
    not_found();
    return FALSE;
  }
  std::vector<EVLINE> lines = lines_of_list();
  if (!qroRewriteLines(rec.data(), rec.size(), lines.data(), lines.size(), &out)) {
    message_code(kNotWritten, kNotFoundTitle, ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!qroWriteFileWhole(path.c_str(), out.data(), out.size())) {
    message_code(kNotWritten, kNotFoundTitle, unsigned(errno));
    return FALSE;
  }
  if (rename) snprintf(pc->hdr.szAttachFile, sizeof pc->hdr.szAttachFile, "%s", name);
  if (rename || out != rec) mark_modified();
  const size_t changed = qroRecChangedCount(g_ed.opened.data(), g_ed.opened.size(), out.data(), out.size());
  char text[64];
  snprintf(text, sizeof text, changed == 1 ? kChangedOne : kChanged, (unsigned long)changed);
  message(text, kTitle, MB_OK | MB_INFORMATION | MB_MOVEABLE);
  return TRUE;
}

MRESULT RecEditDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      if (!open_editor(hwnd, static_cast<PCASEREC>(PVOIDFROMMP(mp2)))) WinDismissDlg(hwnd, DID_CANCEL);
      return FALSE;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kIdList && SHORT2FROMMP(mp1) == LN_SELECT && !g_ed.inserting) show_line();
      return 0;
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) != kTidInsert) break;
      if (g_ed.inserting && !qroReplayState()->fRecording) finish_insert();
      return 0;
    case WM_COMMAND:
      if (g_ed.inserting) return 0;  // hidden meanwhile: nothing may end it
      switch (SHORT1FROMMP(mp1)) {
        case kIdApply:
          apply();
          return 0;
        case kIdDelete:
          delete_selected();
          return 0;
        case kIdInsert:
          begin_insert();
          return 0;
        case kIdOk:
          if (save()) WinDismissDlg(hwnd, kIdOk);
          return 0;
        case DID_CANCEL:
          WinDismissDlg(hwnd, DID_CANCEL);
          return 0;
        default:
          break;
      }
      break;
    case WM_DESTROY:
      if (g_ed.inserting) {
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kTidInsert);
        qroApp()->fLogging = g_ed.fSavedLogging;
        g_ed.inserting = false;
        if (g_ed.hwndHidden && WinIsWindow(0, g_ed.hwndHidden)) WinShowWindow(g_ed.hwndHidden, TRUE);
        drop_temp();
      }
      g_ed.hwnd = 0;
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

BOOL qroEditRecording(HWND hwndOwner, PCASEREC pcase) {
  if (!pcase || g_ed.hwnd) return FALSE;  // one editor at a time
  USHORT r = WinDlgBox(HWND_DESKTOP, hwndOwner, RecEditDlgProc, 0, kDlgId, pcase);
  return r == kIdOk;
}
