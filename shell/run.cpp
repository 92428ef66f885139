// The run sequencer.
#include "shell.h"

USHORT qroRunDispatch(HWND, USHORT, MPARAM, MPARAM) { return 0; }
void qroSetConfirmation(const CASEREC *) {}
