// Dialog 260, the stop hotkeys: the key released first is caught, the space
// bar released after it stores it in the hook library. Every key-down goes to
// the standard dialog handling, so Esc cancels and is never caught. The key
// set stays named while a caught one waits for the space bar.
#include <stdio.h>

#include "dialogs.h"
#include "klvhooks.h"
#include "stopkey.h"

namespace {

constexpr USHORT kDlgId = 260;
constexpr USHORT kIdPrompt = 288;
constexpr USHORT kIdKeyName = 289;

struct Hotkey {
  USHORT usMode = 0;  // 1: the stop-record key, else the stop-run key
  bool fCaught = false;
  UCHAR scan = 0;
};
Hotkey g_hk;

void show_key(HWND hwnd, UCHAR scan) {
  CHAR name[QRO_CCHKEYNAME] = {};
  qroKeyName(scan, name, sizeof name);
  WinSetDlgItemText(hwnd, kIdKeyName, name);
}

MRESULT HotkeyDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      g_hk = Hotkey{};
      g_hk.usMode = SHORT1FROMMP(mp2);
      // The title names the key as the Hotkeys menu does.
      WinSetWindowText(hwnd, const_cast<PSZ>(g_hk.usMode == 1 ? "Stop Record Hotkey" : "Stop Run Hotkey"));
      show_key(hwnd, g_hk.usMode == 1 ? JHKDLL_GETSTOPRECORDKEY() : JHKDLL_GETSTOPPLAYKEY());
      WinSetDlgItemText(hwnd, kIdPrompt,
                        const_cast<PSZ>(g_hk.usMode == 1 ? "Press the new Stop Record Hotkey"
                                                         : "Press the new Stop Run Hotkey"));
      break;
    case WM_CHAR: {
      const USHORT fl = SHORT1FROMMP(mp1);
      if (!(fl & KC_KEYUP)) break;
      if (!g_hk.fCaught) {
        g_hk.fCaught = true;
        g_hk.scan = CHAR4FROMMP(mp1);
        show_key(hwnd, g_hk.scan);
        CHAR set[QRO_CCHKEYNAME], prompt[QRO_CCHKEYNAME + 40];
        qroStopKeyName(g_hk.usMode == 1, set, sizeof set);
        snprintf(prompt, sizeof prompt, "Press <Space Bar> to save, Esc keeps %s", set);
        WinSetDlgItemText(hwnd, kIdPrompt, prompt);
        break;
      }
      if ((fl & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_SPACE) {
        if (g_hk.usMode == 1)
          JHKDLL_SETSTOPRECORDKEY(g_hk.scan);
        else
          JHKDLL_SETSTOPPLAYKEY(g_hk.scan);
        WinDismissDlg(hwnd, g_hk.scan);
        return MRESULT(TRUE);
      }
      break;
    }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void qroHotkeyReset(void) { g_hk = Hotkey{}; }

USHORT qroChooseHotkey(HWND hwndOwner, USHORT idCommand) {
  const USHORT mode = idCommand == 5044 ? 1 : 0;  // Stop Record Hotkey, else Stop Run Hotkey
  return WinDlgBox(HWND_DESKTOP, hwndOwner, HotkeyDlgProc, 0, kDlgId, PVOIDFROMMP(MPFROMSHORT(mode)));
}
