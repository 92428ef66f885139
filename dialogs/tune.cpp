// Dialog 262, the replay speed.
#include "dialogs.h"

void qroTuneSpeed(HWND) {}
