// Start-up, the main window procedure and shut-down.
#include <string.h>

#include "replay.h"
#include "shell.h"

namespace {
APPSTATE g_app;
}

PAPPSTATE qroApp(void) { return &g_app; }

void qroAppReset(void) {
  memset(&g_app, 0, sizeof g_app);
  g_app.fLogging = 1;
  g_app.fCascade = 1;
  g_app.idRecordDelayItem = IDM_DELAY0;
}

USHORT qroStart(int, char **) { return QRO_START_CANCELLED; }
void qroRunLoop(void) {}
void qroEnd(void) {}

int qroMain(int argc, char **argv) {
  qroAppReset();
  if (qroStart(argc, argv) == QRO_START_RUNNING) qroRunLoop();
  qroEnd();
  DosExit(EXIT_PROCESS, 1);
  return 1;
}

extern "C" MRESULT QRO_WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
