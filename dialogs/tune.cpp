// Dialog 262, Tune Run Speed: the tune index 0 (fastest) to 10 (slowest),
// 5 being normal; the replay speed follows from it in the command's handler,
// after Ok only.
#include <stdio.h>

#include "dialogs.h"
#include "replay.h"

namespace {

constexpr USHORT kDlgId = 262;
constexpr USHORT kIdIndex = 299;
constexpr USHORT kIdNormal = 300;
constexpr USHORT kIdOk = QRO_TUNE_OK;
constexpr SHORT kNormal = QRO_TUNE_NORMAL;
constexpr SHORT kHighest = 10;

PUSHORT g_pIndex = nullptr;

MRESULT TuneDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      g_pIndex = static_cast<PUSHORT>(PVOIDFROMMP(mp2));
      WinSetWindowText(hwnd, const_cast<PSZ>("Specify Case Execution Speed"));
      for (SHORT i = 0; i <= kHighest; ++i) {
        char text[8];
        snprintf(text, sizeof text, "%d", int(i));
        WinSendDlgItemMsg(hwnd, kIdIndex, LM_INSERTITEM, MPFROMSHORT(i), MPFROMP(text));
      }
      // The dialog opens on the index in use; one typed beyond the list
      // stands in the entry field as it was typed.
      const SHORT sIndex = SHORT(*g_pIndex);
      if (sIndex >= 0 && sIndex <= kHighest)
        WinSendDlgItemMsg(hwnd, kIdIndex, LM_SELECTITEM, MPFROMSHORT(sIndex), MPFROMSHORT(TRUE));
      else
        WinSetDlgItemShort(hwnd, kIdIndex, sIndex, TRUE);
      WinSendDlgItemMsg(hwnd, kIdNormal, BM_SETCHECK, MPFROMSHORT(sIndex == kNormal), 0);
      return MRESULT(TRUE);
    }
    case WM_CONTROL: {
      const USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if (id == kIdNormal && code == BN_CLICKED) {
        WinSetDlgItemShort(hwnd, kIdIndex, kNormal, TRUE);
      } else if (id == kIdIndex && code == CBN_EFCHANGE) {
        SHORT v = 0;
        const BOOL normal = WinQueryDlgItemShort(hwnd, kIdIndex, &v, TRUE) && v == kNormal;
        WinSendDlgItemMsg(hwnd, kIdNormal, BM_SETCHECK, MPFROMSHORT(normal), 0);
      }
      return 0;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kIdOk: {
          // Text that is no number leaves the index as it was.
          SHORT v = 0;
          if (WinQueryDlgItemShort(hwnd, kIdIndex, &v, TRUE)) *g_pIndex = USHORT(v);
          WinDismissDlg(hwnd, kIdOk);
          return 0;
        }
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

void qroTuneReset(void) { g_pIndex = nullptr; }

USHORT qroTuneIndexDialog(HWND hwndOwner, PUSHORT pusTuneIndex) {
  if (!pusTuneIndex) return DID_ERROR;
  return WinDlgBox(HWND_DESKTOP, hwndOwner, TuneDlgProc, 0, kDlgId, pusTuneIndex);
}

USHORT qroTuneSpeed(HWND hwndOwner) { return qroTuneIndexDialog(hwndOwner, &qroReplayState()->usTuneIndex); }
