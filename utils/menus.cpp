// Menu item states: enabled or disabled, checked or not.
#include "klvutils.h"
#include "pl_frame.h"

namespace {

// MM_SETITEMATTR for the item, looked for in submenus too.
BOOL setAttribute(HWND hwndMenu, USHORT id, USHORT mask, BOOL on)
{
  return BOOL(SHORT1FROMMR(
      WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(mask, on ? mask : 0))));
}

}  // namespace

extern "C" {

KLVAPI BOOL UTL_ENABLEMENUITEM(HWND hwndMenu, USHORT usId, BOOL fEnable)
{
  // The attribute is "disabled": enabling clears it.
  return setAttribute(hwndMenu, usId, MIA_DISABLED, !fEnable);
}

KLVAPI BOOL UTL_CHECKMENUITEM(HWND hwndMenu, USHORT usId, BOOL fCheck)
{
  return setAttribute(hwndMenu, usId, MIA_CHECKED, fCheck);
}

}  // extern "C"
