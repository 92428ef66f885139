// A second process of the test's desktop: "get" prints the clipboard's
// text, "set <text>" puts text on it. Exit code 0 when it could.
#include <cstdio>
#include <cstring>

#include "platform.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HAB hab = WinInitialize(0);
  if (!WinOpenClipbrd(hab)) return 3;
  int rc = 0;
  if (!std::strcmp(argv[1], "get")) {
    ULONG sel = WinQueryClipbrdData(hab, CF_TEXT);
    if (sel)
      std::fputs(static_cast<const char*>(MAKEP(sel, 0)), stdout);
    else
      rc = 4;
  } else if (!std::strcmp(argv[1], "set") && argc > 2) {
    SEL sel = 0;
    WinEmptyClipbrd(hab);
    if (DosAllocSeg(0, &sel, SEG_GIVEABLE) != 0) return 5;
    std::strcpy(static_cast<char*>(MAKEP(sel, 0)), argv[2]);
    if (!WinSetClipbrdData(hab, sel, CF_TEXT, CFI_SELECTOR)) rc = 6;
  }
  WinCloseClipbrd(hab);
  WinTerminate(hab);
  return rc;
}
