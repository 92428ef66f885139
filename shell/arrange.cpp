// Group window arrangement and the Windows menu.
#include "shell.h"

void qroMinimizeGroups(BOOL) {}
void qroCascadeGroups(BOOL) {}
void qroRefreshWindowsMenu(HWND) {}
void qroSelectWindow(USHORT) {}
