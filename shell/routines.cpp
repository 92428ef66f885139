// The shell routines the other subsystems call.
#include "shell.h"

PSZ qroPrependPath(PSZ pszFile) { return pszFile; }
PSZ qroStripPath(PSZ pszFile) { return pszFile; }
void qroTrace(PCSZ, ...) {}
void qroUpdateTitle(void) {}
void qroSignalRemote(void) {}
USHORT qroMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     USHORT flStyle) {
  return WinMessageBox(hwndParent, hwndOwner, (PSZ)pszText, (PSZ)pszCaption, idWindow, flStyle);
}
