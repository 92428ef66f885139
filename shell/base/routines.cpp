// The routines every layer of the program calls: paths of the data
// directory, appending to a text file, the debug trace, the title, the remote
// caller's semaphore and the program's message boxes.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "append.h"
#include "klvhooks.h"
#include "mainwin.h"
#include "msgbox.h"
#include "paths.h"
#include "state.h"
#include "trace.h"

namespace {

std::string vformat(PCSZ pszFormat, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  vsnprintf(s.data(), s.size(), pszFormat, ap);
  s.resize(size_t(n));
  return s;
}

}  // namespace

BOOL qroAppendText(PCSZ pszFile, PCSZ pszText) {
  if (!pszFile || !*pszFile || !pszText) return FALSE;
  // The text-mode stream of the system stores "\n" as CR LF; here that is
  // done by hand, so that the files read the same wherever they are made.
  std::string out;
  out.reserve(strlen(pszText) + 16);
  for (PCSZ p = pszText; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  FILE* f = fopen(pszFile, "ab");
  if (!f) return FALSE;
  size_t n = fwrite(out.data(), 1, out.size(), f);
  BOOL ok = n == out.size();
  if (fclose(f) != 0) ok = FALSE;
  return ok;
}

PSZ qroPrependPath(PSZ pszFile) {
  if (!pszFile) return pszFile;
  qroTrace("qroPrependPath - before = %s\n", pszFile);
  if (!strchr(pszFile, '/')) {
    CHAR sz[QRO_CCHPATH];
    int n = snprintf(sz, sizeof sz, "%s%s", qroApp()->szDataDir, pszFile);
    // A name cut to fit would name another file: one that does not fit
    // names none, and opening it fails.
    if (n < 0 || size_t(n) >= sizeof sz) sz[0] = '\0';
    strcpy(pszFile, sz);
  }
  qroTrace("qroPrependPath - after = %s\n", pszFile);
  return pszFile;
}

PSZ qroStripPath(PSZ pszFile) {
  if (!pszFile) return pszFile;
  if (PSZ slash = strrchr(pszFile, '/')) memmove(pszFile, slash + 1, strlen(slash + 1) + 1);
  return pszFile;
}

void qroTrace(PCSZ pszFormat, ...) {
  PAPPSTATE app = qroApp();
  if (!app->fDebugTrace || !pszFormat) return;
  va_list ap;
  va_start(ap, pszFormat);
  std::string s = vformat(pszFormat, ap);
  va_end(ap);
  qroAppendText(app->szTraceFile, s.c_str());  // a trace line that cannot be written is lost
}

void qroUpdateTitle(void) {
  PAPPSTATE app = qroApp();
  if (app->pCurrentPL)
    snprintf(app->szTitle, sizeof app->szTitle, "QUINTARO ! - %s - %s", app->pCurrentPL->hdr.szProduct,
             app->pCurrentPL->hdr.szLevel);
  else
    snprintf(app->szTitle, sizeof app->szTitle, "QUINTARO !");
  if (app->hwndFrame) WinSetWindowText(WinWindowFromID(app->hwndFrame, FID_TITLEBAR), app->szTitle);
}

void qroSignalRemote(void) {
  HSEM hsem = 0;
  if (DosOpenSem(&hsem, RMT_SEMNAME) != 0) return;
  DosSemClear(hsem);
  DosCloseSem(hsem);
}

USHORT qroMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     USHORT flStyle) {
  // Nobody sits at an unattended run to press OK: a box that only informs is
  // written where the run's caller reads it, and the program goes on.
  if (qroApp()->fHide && (flStyle & 0x000F) == MB_OK) {
    PCSZ caption = pszCaption ? pszCaption : "Error";
    PCSZ text = pszText ? pszText : "";
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    qroTrace("qroMessageBox - %s: %s\n", caption, text);
    return MBID_OK;
  }
  return WinMessageBox(hwndParent, hwndOwner, (PSZ)pszText, (PSZ)pszCaption, idWindow, flStyle);
}
