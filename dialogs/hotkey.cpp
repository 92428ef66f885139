// Dialog 260, the stop hotkeys.
#include "dialogs.h"

void qroChooseHotkey(HWND, USHORT) {}
