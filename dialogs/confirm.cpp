// Dialog 258, the case confirmation dialog: how a replay of the case is
// judged. The routine and screen comparison chosen are pending until Ok,
// which writes them and the routine's entry fields into the case record.
// An Ok that changed the record marks the open product level modified (the
// bitmap file it makes or deletes goes at once, whatever follows); one that
// changed nothing is no change.
#include <stdio.h>
#include <string.h>

#include "dialogs.h"
#include "klvutils.h"
#include "paths.h"
#include "state.h"

namespace {

constexpr USHORT kDlgId = 258;
constexpr USHORT kIdCaseName = 270;
constexpr USHORT kIdLabel1 = 275, kIdLabel2 = 276;
constexpr USHORT kIdField1 = 277, kIdField2 = 278;
constexpr USHORT kIdBitmapLabel = 292, kIdBitmapName = 293;
constexpr USHORT kIdOk = 262;

const char kTitle[] = "Case Confirmation Information";

// The creation parameter: the case record, and a value the dialog does not use.
struct ConfirmParams {
  PCASEREC pcase;
  USHORT usUnused;
};

// What the two entry fields are for each routine; a null label hides the
// label and hides and disables its field.
struct FieldUse {
  const char* label;
  SHORT limit;
  size_t offset;  // of the CASEREC field
  size_t size;
};
struct RoutineLayout {
  USHORT routine;
  FieldUse field[2];
};
constexpr RoutineLayout kLayouts[] = {
    {CONFIRM_PROGRAM,
     {{"Program:", QRO_CCHPROGRAM - 1, offsetof(CASEREC, szConfirmProgram), QRO_CCHPROGRAM},
      {nullptr, 0, 0, 0}}},
    {CONFIRM_DLL,
     {{"DLL Name:", QRO_CCHDLL - 1, offsetof(CASEREC, szConfirmDll), QRO_CCHDLL},
      {"Function Name:", QRO_CCHFUNCTION - 1, offsetof(CASEREC, szConfirmFunction), QRO_CCHFUNCTION}}},
    {CONFIRM_FILES,
     {{"File 1:", QRO_CCHPATH - 1, offsetof(CASEREC, szConfirmFile1), QRO_CCHPATH},
      {"File 2:", QRO_CCHPATH - 1, offsetof(CASEREC, szConfirmFile2), QRO_CCHPATH}}},
    {CONFIRM_NONE, {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}}},
};

struct Confirm {
  PCASEREC pcase = nullptr;
  USHORT usRoutine = CONFIRM_NONE;  // pending
  USHORT usBitmap = BITMAP_NONE;    // pending
  BOOL fChanged = FALSE;            // Ok changed the record
};
Confirm g_cf;

const RoutineLayout& layout_of(USHORT routine) {
  for (const RoutineLayout& l : kLayouts)
    if (l.routine == routine) return l;
  return kLayouts[3];
}

PSZ field_of(PCASEREC pc, const FieldUse& f) { return reinterpret_cast<PSZ>(pc) + f.offset; }

// Lays the entry fields out for the routine and fills them from the record.
void show_routine(HWND hwnd, USHORT routine) {
  const RoutineLayout& l = layout_of(routine);
  static constexpr USHORT kLabels[2] = {kIdLabel1, kIdLabel2}, kFields[2] = {kIdField1, kIdField2};
  for (int i = 0; i < 2; ++i) {
    const FieldUse& f = l.field[i];
    HWND label = WinWindowFromID(hwnd, kLabels[i]), field = WinWindowFromID(hwnd, kFields[i]);
    if (!f.label) {
      WinShowWindow(label, FALSE);
      WinShowWindow(field, FALSE);
      WinEnableWindow(field, FALSE);
      continue;
    }
    WinSetWindowText(label, const_cast<PSZ>(f.label));
    WinShowWindow(label, TRUE);
    WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(f.limit), 0);
    WinSetWindowText(field, field_of(g_cf.pcase, f));
    WinEnableWindow(field, TRUE);
    WinShowWindow(field, TRUE);
  }
}

void choose_routine(HWND hwnd, USHORT routine) {
  g_cf.usRoutine = routine;
  show_routine(hwnd, routine);
  WinSendDlgItemMsg(hwnd, routine, BM_SETCHECK, MPFROMSHORT(1), 0);
}

void choose_bitmap(HWND hwnd, USHORT style) {
  g_cf.usBitmap = style;
  const BOOL shown = style != BITMAP_NONE;
  if (shown) WinSetDlgItemText(hwnd, kIdBitmapName, g_cf.pcase->szBitmapFile1);
  WinShowWindow(WinWindowFromID(hwnd, kIdBitmapLabel), shown);
  WinShowWindow(WinWindowFromID(hwnd, kIdBitmapName), shown);
}

void open_confirm(HWND hwnd, PCASEREC pcase) {
  g_cf = Confirm{};
  g_cf.pcase = pcase;
  WinSetDlgItemText(hwnd, kIdCaseName, pcase->hdr.szName);
  WinSetWindowText(hwnd, const_cast<PSZ>(kTitle));
  USHORT routine = pcase->usConfirmStyle;
  if (routine != CONFIRM_PROGRAM && routine != CONFIRM_DLL && routine != CONFIRM_FILES)
    routine = CONFIRM_NONE;
  choose_routine(hwnd, routine);
  USHORT bitmap = pcase->usBitmapStyle;
  if (bitmap != BITMAP_MONO && bitmap != BITMAP_COLOR) bitmap = BITMAP_NONE;
  choose_bitmap(hwnd, bitmap);
  WinSendDlgItemMsg(hwnd, bitmap, BM_SETCHECK, MPFROMSHORT(1), 0);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, routine));
}

void store(HWND hwnd) {
  PCASEREC pc = g_cf.pcase;
  const CASEREC before = *pc;
  pc->usConfirmStyle = g_cf.usRoutine;
  const RoutineLayout& l = layout_of(g_cf.usRoutine);
  static constexpr USHORT kFields[2] = {kIdField1, kIdField2};
  for (int i = 0; i < 2; ++i)
    if (l.field[i].label)
      WinQueryDlgItemText(hwnd, kFields[i], SHORT(l.field[i].size), field_of(pc, l.field[i]));
  pc->usBitmapStyle = g_cf.usBitmap;
  if (g_cf.usBitmap != BITMAP_NONE && !pc->szBitmapFile1[0]) {
    // The empty file holds the name until the next recording writes the picture.
    CHAR name[UTL_CCHFILENAME] = {};
    snprintf(name, sizeof name, "%s", qroApp()->szDataDir);
    if (strlen(qroApp()->szDataDir) < sizeof name && UTL_UNIQUEFILENAME(name, const_cast<PSZ>("BMP"))) {
      qroStripPath(name);
      if (size_t n = strlen(name); n < sizeof pc->szBitmapFile1) memcpy(pc->szBitmapFile1, name, n + 1);
    }
  } else if (g_cf.usBitmap == BITMAP_NONE && pc->szBitmapFile1[0]) {
    CHAR path[2 * QRO_CCHPATH] = {};
    snprintf(path, sizeof path, "%s", pc->szBitmapFile1);
    qroPrependPath(path);
    DosDelete(path, 0);
    pc->szBitmapFile1[0] = 0;
  }
  g_cf.fChanged = memcmp(&before, pc, sizeof before) != 0;
  if (g_cf.fChanged && qroApp()->pCurrentPL) qroApp()->pCurrentPL->fModified = 1;
}

MRESULT ConfirmDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      open_confirm(hwnd, static_cast<ConfirmParams*>(PVOIDFROMMP(mp2))->pcase);
      return MRESULT(TRUE);  // the focus is set
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      if (SHORT2FROMMP(mp1) != BN_CLICKED) return 0;
      if (id >= CONFIRM_PROGRAM && id <= CONFIRM_NONE) choose_routine(hwnd, id);
      if (id >= BITMAP_MONO && id <= BITMAP_NONE) choose_bitmap(hwnd, id);
      return 0;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kIdOk:
          store(hwnd);
          WinDismissDlg(hwnd, kIdOk);
          return 0;
        case DID_CANCEL:
          WinDismissDlg(hwnd, DID_CANCEL);
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void qroConfirmReset(void) { g_cf = Confirm{}; }

BOOL qroEditConfirmation(HWND hwndOwner, PCASEREC pcase) {
  if (!pcase) return FALSE;
  ConfirmParams params{pcase, 0};
  return WinDlgBox(HWND_DESKTOP, hwndOwner, ConfirmDlgProc, 0, kDlgId, &params) == kIdOk && g_cf.fChanged;
}
