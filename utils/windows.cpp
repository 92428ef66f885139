// Window utilities: finding a window by the start of its title.
#include <cstring>

#include "klvutils.h"
#include "pl_win.h"

extern "C" {

KLVAPI HWND UTL_FINDCHILDWINDOW(HWND hwndParent, PSZ pszPrefix) {
  if (!pszPrefix) return 0;
  const size_t prefix_len = strlen(pszPrefix);
  const HAB hab = WinQueryAnchorBlock(hwndParent);
  const HENUM henum = WinBeginEnumWindows(hwndParent);
  if (henum == 0) return 0;
  HWND found = 0;
  for (HWND hwnd; found == 0 && (hwnd = WinGetNextWindow(henum)) != 0;) {
    if (!WinIsWindow(hab, hwnd)) continue;
    // Only the first 80 characters of a title take part; a longer prefix
    // can never match.
    char text[UTL_CCHTITLE];
    const SHORT n = WinQueryWindowText(hwnd, sizeof text, text);
    if (n < 0) continue;
    text[n < UTL_CCHTITLE ? n : UTL_CCHTITLE - 1] = '\0';
    if (strncmp(text, pszPrefix, prefix_len) == 0) found = hwnd;
  }
  WinEndEnumWindows(henum);
  return found;
}

}  // extern "C"
