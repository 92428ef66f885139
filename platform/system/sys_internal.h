// What this area calls of the window manager core.
#ifndef PL_SYSTEM_SYS_INTERNAL_H
#define PL_SYSTEM_SYS_INTERNAL_H

#include "pl_types.h"

#if __has_include("pl_win.h")
#include "pl_win.h"
#else
// Until the core's header is there: its signatures, and stand-ins that
// deliver nothing (standins.cpp).
#define PL_SYSTEM_WIN_STANDINS 1
PL_EXTERN_C_BEGIN
PLAPI MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
PLAPI BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
PL_EXTERN_C_END
#endif

#endif
