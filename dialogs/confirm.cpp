// Dialog 258, the case confirmation dialog.
#include "dialogs.h"

BOOL qroEditConfirmation(HWND, PCASEREC) { return FALSE; }
