// The command dispatcher of the main window and the settings its menus switch.
#include "shell.h"

USHORT qroDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return SHORT1FROMMR(WinDefWindowProc(hwnd, msg, mp1, mp2));
}
