// The object editor (dialog 257).
#include "store.h"

extern "C" MRESULT QRO_CREATEWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
BOOL qroObjectDialog(HWND, PVOID, USHORT) { return FALSE; }
void qroSetCasePanel(HWND, BOOL) {}
void qroCreateObject(PPLOBJECT) {}
void qroObjectProperties(PPLOBJECT, HWND) {}
