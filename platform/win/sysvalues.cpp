// System values (the layer's defaults, the process's changes, the screen's
// size from the backend) and the alarm.
#include "state.h"

namespace pl::win {

// ---- system values -----------------------------------------------------------

namespace {
struct SysDefault {
  SHORT index;
  LONG value;
};
// The layer's defaults; WinSetSysValue changes them for the process.
constexpr SysDefault kSysDefaults[] = {
    {SV_SWAPBUTTON, 0},        {SV_DBLCLKTIME, 500},    {SV_CXDBLCLK, 4},     {SV_CYDBLCLK, 4},
    {SV_CXSIZEBORDER, 4},      {SV_CYSIZEBORDER, 4},    {SV_ALARM, 1},        {SV_CURSORRATE, 500},
    {SV_FIRSTSCROLLRATE, 200}, {SV_SCROLLRATE, 50},     {SV_CXVSCROLL, 16},   {SV_CYHSCROLL, 16},
    {SV_CYVSCROLLARROW, 16},   {SV_CXHSCROLLARROW, 16}, {SV_CXBORDER, 1},     {SV_CYBORDER, 1},
    {SV_CXDLGFRAME, 3},        {SV_CYDLGFRAME, 3},      {SV_CYTITLEBAR, 20},  {SV_CYMENU, 20},
    {SV_CXMINMAXBUTTON, 20},   {SV_CYMINMAXBUTTON, 20}, {SV_CXICON, 32},      {SV_CYICON, 32},
    {SV_CXPOINTER, 32},        {SV_CYPOINTER, 32},      {SV_CXMINIMIZED, 64}, {SV_CYMINIMIZED, 64},
    {SV_CMOUSEBUTTONS, 3},
};
}  // namespace

void reset_sysvalues() {
  for (auto& v : S().sysvalues) v = 0;
  for (const auto& d : kSysDefaults) S().sysvalues[d.index] = d.value;
}

}  // namespace pl::win

using namespace pl::win;
namespace backend = pl::backend;

// ---- system values and the alarm -------------------------------------------------------------------

PLAPI LONG WinQuerySysValue(HWND, SHORT i) {
  auto& b = backend::current();
  switch (i) {
    case SV_CXSCREEN:
    case SV_CXFULLSCREEN:
      return b.screen_cx();
    case SV_CYSCREEN:
      return b.screen_cy();
    case SV_CYFULLSCREEN: {
      Lock l(state_mutex());
      return b.screen_cy() - S().sysvalues[SV_CYTITLEBAR];
    }
    default:
      break;
  }
  if (i < 0 || i >= SV_CSYSVALUES) {
    set_error(PMERR_INVALID_PARAMETER);
    return 0;
  }
  Lock l(state_mutex());
  if (!S().open) reset_sysvalues();
  return S().sysvalues[i];
}

PLAPI BOOL WinSetSysValue(HWND, SHORT i, LONG v) {
  // The screen's size is the backend's; the rest the process may tune.
  if (i < 0 || i >= SV_CSYSVALUES || i == SV_CXSCREEN || i == SV_CYSCREEN || i == SV_CXFULLSCREEN ||
      i == SV_CYFULLSCREEN || i == SV_CMOUSEBUTTONS) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock l(state_mutex());
  S().sysvalues[i] = v;
  return TRUE;
}

PLAPI BOOL WinAlarm(HWND, USHORT type) {
  if (type > WA_ERROR) {
    set_error(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Lock l(state_mutex());
    if (S().open && S().sysvalues[SV_ALARM] == 0) return TRUE;
  }
  backend::current().alarm(type);
  return TRUE;
}
