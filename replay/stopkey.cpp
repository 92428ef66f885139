// The stop keys' names and a lock key's state across a recording
// (stopkey.h).
#include "stopkey.h"

#include <stdio.h>
#include <string.h>

#include "klvhooks.h"
#include "klvutils.h"
#include "messages.h"
#include "replay.h"
#include "state.h"

namespace {

constexpr ULONG kLockPollMs = 50;

void StopWaiting(PREPLAYSTATE rs) {
  if (rs->fLockWaiting) WinStopTimer(qroApp()->hab, qroApp()->hwndClient, QRO_TID_LOCKKEY);
  rs->fLockWaiting = 0;
}

void PutBack(PREPLAYSTATE rs) {
  StopWaiting(rs);
  if (rs->fLockKept && PlQueryLockState(rs->ucLockScan) != SHORT(rs->fLockOn))
    PlSetLockState(rs->ucLockScan, rs->fLockOn ? TRUE : FALSE);
  rs->fLockKept = 0;
}

bool KeyUp(PREPLAYSTATE rs) { return !(WinGetPhysKeyState(HWND_DESKTOP, rs->ucLockScan) & 0x8000); }

}  // namespace

void qroKeyName(UCHAR scan, PSZ psz, USHORT cb) {
  if (!cb) return;
  if (UTL_GETKEYNAME(qroApp()->hab, scan, SHORT(cb), psz) <= 0) snprintf(psz, cb, "key 0x%02X", scan);
}

void qroStopKeyName(BOOL fRecord, PSZ psz, USHORT cb) {
  qroKeyName(fRecord ? JHKDLL_GETSTOPRECORDKEY() : JHKDLL_GETSTOPPLAYKEY(), psz, cb);
}

BOOL qroHelpSymbol(PCSZ pszName, PSZ psz, USHORT cb) {
  static constexpr struct {
    PCSZ pszName;
    BOOL fRecord;
  } kSymbols[] = {{"stoprecordkey", TRUE}, {"stoprunkey", FALSE}};
  for (const auto& s : kSymbols)
    if (strcmp(s.pszName, pszName) == 0) {
      qroStopKeyName(s.fRecord, psz, cb);
      return TRUE;
    }
  return FALSE;
}

void qroKeepLockState(UCHAR scan) {
  PREPLAYSTATE rs = qroReplayState();
  if (rs->fLockKept) PutBack(rs);  // the last recording's key is still held: its state first
  const SHORT sState = PlQueryLockState(scan);
  rs->fLockKept = sState >= 0;
  rs->fLockOn = sState > 0;
  rs->ucLockScan = scan;
}

void qroPutBackLockState(void) {
  PREPLAYSTATE rs = qroReplayState();
  if (!rs->fLockKept) return;
  if (KeyUp(rs)) {
    PutBack(rs);
    return;
  }
  rs->fLockWaiting = WinStartTimer(qroApp()->hab, qroApp()->hwndClient, QRO_TID_LOCKKEY, kLockPollMs) != 0;
  if (!rs->fLockWaiting) PutBack(rs);  // no timer: as good as it gets now
}

void qroForgetLockState(void) {
  PREPLAYSTATE rs = qroReplayState();
  StopWaiting(rs);
  rs->fLockKept = 0;
}

void qroLockKeyTimer(void) {
  PREPLAYSTATE rs = qroReplayState();
  if (!rs->fLockWaiting) {
    WinStopTimer(qroApp()->hab, qroApp()->hwndClient, QRO_TID_LOCKKEY);
    return;
  }
  if (KeyUp(rs)) PutBack(rs);
}
