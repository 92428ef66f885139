// Dialog 256, opening, saving and closing product levels.
#include "store.h"

USHORT qroChooseProductLevel(PPLENTRY, HWND) { return 0; }
void qroClosePL(HWND, BOOL) {}
BOOL qroSavePL(PPLOBJECT) { return FALSE; }
