// Dialog 259, the recording editor.
#include "dialogs.h"

BOOL qroEditRecording(HWND, PCASEREC) { return FALSE; }
