/* A program that needs the platform library and does nothing: what the
 * loader loads for it is what it loads for every program of the build. */
#include "pl_win.h"

int main(void) { return WinGetCurrentTime(0) == 0xFFFFFFFFu ? 1 : 0; }
