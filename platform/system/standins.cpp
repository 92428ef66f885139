// Weak stand-ins for what the window manager core defines, so that this
// area links and its own tests run before the core is built in. The core's
// definitions replace them.
#include "sys_internal.h"
#include "win/remote.h"

#ifdef PL_SYSTEM_WIN_STANDINS
PL_EXTERN_C_BEGIN
__attribute__((weak)) PLAPI MRESULT WinSendMsg(HWND, USHORT, MPARAM, MPARAM) { return 0; }
__attribute__((weak)) PLAPI BOOL WinPostMsg(HWND, USHORT, MPARAM, MPARAM) { return FALSE; }
PL_EXTERN_C_END

namespace pl::remote {
__attribute__((weak)) Desktop& desktop() {
  static Desktop d;
  return d;
}
}  // namespace pl::remote
#endif
