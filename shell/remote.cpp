// Remote requests in the main window.
#include "shell.h"

USHORT qroRemoteDispatch(HWND, USHORT, MPARAM, MPARAM) { return 0; }
