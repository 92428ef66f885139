// A whole-process screen capture: starts the window system, captures the
// screen in colour, writes it as a bitmap file and ends. Exit code 0 when
// the file was written. Usage: utils_capture_screen <file>
#include <cstdio>

#include "klvutils.h"
#include "pl_gpi.h"
#include "pl_win.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  const HAB hab = WinInitialize(0);
  if (!hab) return 3;
  const HBITMAP hbm = UTL_GETSCREENBITMAP(hab, FALSE);
  const int rc = hbm && UTL_SAVEBITMAPTOFILE(hab, hbm, argv[1]) == 0 ? 0 : 4;
  if (hbm) GpiDeleteBitmap(hbm);
  WinTerminate(hab);
  return rc;
}
