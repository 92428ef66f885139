// Menu item states: enabled or disabled, checked or not.
#include "klvutils.h"
#include "pl_frame.h"

namespace {

// MM_SETITEMATTR for the item, looked for in submenus too.
BOOL set_attribute(HWND hwnd_menu, USHORT id, USHORT mask, BOOL on) {
  return BOOL(SHORT1FROMMR(
      WinSendMsg(hwnd_menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(mask, on ? mask : 0))));
}

}  // namespace

extern "C" {

KLVAPI BOOL UTL_ENABLEMENUITEM(HWND hwndMenu, USHORT usId, BOOL fEnable) {
  // The attribute is "disabled": enabling clears it.
  return set_attribute(hwndMenu, usId, MIA_DISABLED, !fEnable);
}

KLVAPI BOOL UTL_CHECKMENUITEM(HWND hwndMenu, USHORT usId, BOOL fCheck) {
  return set_attribute(hwndMenu, usId, MIA_CHECKED, fCheck);
}

}  // extern "C"
