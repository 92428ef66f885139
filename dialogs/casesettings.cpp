// Dialog 263, Case Settings: the settings a case has beside its fixed record
// (CASESETTINGS), each a whole number of milliseconds in an entry field of
// its own. The fields show the values that apply (the case's own, else the
// defaults). Ok checks every field first: a text that is no such number, or
// one beyond its setting's range, is named in a message box and the dialog
// stays, the record untouched. An Ok that changes a value gives the case
// settings of its own (fPresent) and marks the open product level modified;
// one that changes nothing leaves a case without settings without them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "dialogs.h"
#include "index.h"
#include "klvutils.h"
#include "msgbox.h"
#include "state.h"
#include "trace.h"

namespace {

constexpr USHORT kDlgId = 263;
constexpr USHORT kIdCaseName = 270;
constexpr USHORT kIdOk = 262;
constexpr USHORT kRefusalWindow = 1;  // the window id of the refusal's box
constexpr SHORT kDigits = 10;         // a ULONG's digits

const char kTitle[] = "Case Settings";

// A setting's row of the dialog: its entry field and the static that shows
// its range. The rows follow kCaseSettingFields.
struct SettingRow {
  USHORT idField, idRange;
};
constexpr SettingRow kRows[] = {{301, 303}, {302, 304}};
static_assert(sizeof kRows / sizeof kRows[0] == QRO_CSETTINGS, "a row of the dialog for every setting");

struct CaseSettingsDlg {
  PCASEREC pcase = nullptr;
  BOOL fChanged = FALSE;  // Ok changed the record
};
CaseSettingsDlg g_cs;

// A whole number of 0 to ulMax, blanks around it allowed; FALSE for
// anything else (empty, a sign, a fraction, too large).
BOOL parse_ms(const char* psz, ULONG ulMax, ULONG* pul) {
  while (*psz == ' ') ++psz;
  size_t n = 0;
  while (psz[n] >= '0' && psz[n] <= '9') ++n;
  for (const char* p = psz + n; *p; ++p)
    if (*p != ' ') return FALSE;
  if (n == 0 || n > size_t(kDigits)) return FALSE;
  unsigned long long v = strtoull(psz, nullptr, 10);
  if (v > ulMax) return FALSE;
  *pul = ULONG(v);
  return TRUE;
}

void open_settings(HWND hwnd, PCASEREC pcase) {
  g_cs = CaseSettingsDlg{};
  g_cs.pcase = pcase;
  WinSetWindowText(hwnd, const_cast<PSZ>(kTitle));
  WinSetDlgItemText(hwnd, kIdCaseName, pcase->hdr.szName);
  const CASESETTINGS set = qroCaseSettings(&pcase->settings);
  for (size_t i = 0; i < QRO_CSETTINGS; ++i) {
    const CASESETTINGFIELD& f = kCaseSettingFields[i];
    char text[48];
    WinSendDlgItemMsg(hwnd, kRows[i].idField, EM_SETTEXTLIMIT, MPFROMSHORT(kDigits), 0);
    snprintf(text, sizeof text, "%lu", (unsigned long)qroGetCaseSetting(&set, &f));
    WinSetDlgItemText(hwnd, kRows[i].idField, text);
    snprintf(text, sizeof text, "0 to %lu", (unsigned long)f.ulMax);
    WinSetDlgItemText(hwnd, kRows[i].idRange, text);
  }
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, kRows[0].idField));
}

// Ok: FALSE when a field was refused (its box shown, the focus on it).
BOOL store(HWND hwnd) {
  PCASEREC pc = g_cs.pcase;
  const CASESETTINGS before = qroCaseSettings(&pc->settings);
  CASESETTINGS after = before;
  for (size_t i = 0; i < QRO_CSETTINGS; ++i) {
    const CASESETTINGFIELD& f = kCaseSettingFields[i];
    CHAR text[kDigits + 8] = "";
    WinQueryDlgItemText(hwnd, kRows[i].idField, sizeof text, text);
    ULONG ul = 0;
    if (!parse_ms(text, f.ulMax, &ul)) {
      std::string why = std::string("The ") + f.pszName + " \"" + text +
                        "\" is not a whole number of milliseconds from 0 to " + std::to_string(f.ulMax) +
                        ".\nNothing was changed.";
      qroTrace("Case Settings - %s: %s\n", pc->hdr.szName, why.c_str());
      qroMessageBox(HWND_DESKTOP, hwnd, why.c_str(), kTitle, kRefusalWindow, MB_OK | MB_ERROR | MB_MOVEABLE);
      WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, kRows[i].idField));
      return FALSE;
    }
    qroPutCaseSetting(&after, &f, ul);
  }
  for (const CASESETTINGFIELD& f : kCaseSettingFields)
    if (qroGetCaseSetting(&after, &f) != qroGetCaseSetting(&before, &f)) g_cs.fChanged = TRUE;
  if (!g_cs.fChanged) return TRUE;
  after.fPresent = 1;
  after.usReserved = 0;
  pc->settings = after;
  if (PPLOBJECT ppl = qroApp()->pCurrentPL) ppl->fModified = 1;
  return TRUE;
}

MRESULT CaseSettingsDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      open_settings(hwnd, static_cast<PCASEREC>(PVOIDFROMMP(mp2)));
      return MRESULT(TRUE);  // the focus is set
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kIdOk:
          if (store(hwnd)) WinDismissDlg(hwnd, kIdOk);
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

void qroCaseSettingsReset(void) { g_cs = CaseSettingsDlg{}; }

BOOL qroEditCaseSettings(HWND hwndOwner, PCASEREC pcase) {
  if (!pcase) return FALSE;
  return WinDlgBox(HWND_DESKTOP, hwndOwner, CaseSettingsDlgProc, 0, kDlgId, pcase) == kIdOk && g_cs.fChanged;
}

void qroCaseSettingsCommand(PPLOBJECT ppl) {
  // Hide mode waits on no dialog: nobody is there to close it.
  if (qroApp()->fHide) {
    qroTrace("Case Settings - not opened in hide mode\n");
    return;
  }
  if (!WinIsWindow(qroApp()->hab, ppl->hwndSelList)) {
    qroShowError(ppl->hwndParent, OBJERR_WRONGOBJECT);
    return;
  }
  if (ppl->sSelKind != LISTTYPE_CASES) return;
  SHORT i = qroFindName(ppl->hwndAllCases, ppl->szSelName);
  // A name that is gone (cut or renamed since it was selected) opens nothing.
  if (i < 0) {
    qroShowError(ppl->hwndParent, OBJERR_NOCASE);
    return;
  }
  qroEditCaseSettings(ppl->hwndParent, reinterpret_cast<PCASEREC>(LST_GETTAGDATA(ppl->hwndAllCases, i)));
}
