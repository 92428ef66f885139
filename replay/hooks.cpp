// The program's binding to the hook library and the replay state.
//
// KLVHOOKS is an import of the program; it is loaded by name once more only
// for the module handle that setting a hook wants. The program's own
// libraries come from beside the program (its run path), never from the
// data directory or the current directory, where a tester's files lie: a
// second copy of the library found there would have data of its own.
#include <string.h>

#include "klvhooks.h"
#include "replay.h"
#include "replay_internal.h"
#include "state.h"

namespace {

REPLAYSTATE g_replay;

}  // namespace

PREPLAYSTATE qroReplayState(void) { return &g_replay; }

void qroReplayReset(void) {
  memset(&g_replay, 0, sizeof g_replay);
  g_replay.usBitmapStyle = BITMAP_NONE;
  g_replay.usConfirmStyle = CONFIRM_NONE;
  g_replay.usTuneIndex = 5;
}

void qroInitHooks(HWND hwndClient) {
  PREPLAYSTATE rs = qroReplayState();
  PAPPSTATE app = qroApp();
  rs->fRecording = 0;
  rs->fPlaying = 0;
  // The data directory leaves room for its file names (start-up refuses a
  // longer one), so these never need cutting.
  strcpy(rs->szRecordingPath, app->szDataDir);
  strcat(rs->szRecordingPath, "QUINTARO.BIN");
  strcpy(rs->szJournalTraceFile, app->szDataDir);
  strcat(rs->szJournalTraceFile, "QUINTARO.JRN");
  CHAR szFail[129];
  // The result is not examined: the library is loaded already, as an import.
  rs->hmodHooks = 0;
  PlLoadProgramModule(szFail, sizeof szFail, "KLVHOOKS", &rs->hmodHooks);
  JHKDLL_INITJHKDLL(hwndClient, &rs->pTransfer, rs->hmodHooks);
}

void qroFreeHooks(void) {
  PREPLAYSTATE rs = qroReplayState();
  // A recording or replay still running lets go of its hook first.
  if (rs->fRecording) qroEndRecording();
  if (rs->fPlaying) qroStopReplay();
  if (rs->hmodHooks) DosFreeModule(rs->hmodHooks);
  rs->hmodHooks = 0;
}

namespace qro {

BOOL SetJournalHook(SHORT type, BOOL fSet) {
  PREPLAYSTATE rs = qroReplayState();
  PFN pfn = type == HK_JOURNALRECORD ? reinterpret_cast<PFN>(JHKDLL_RECORDHOOK)
                                     : reinterpret_cast<PFN>(JHKDLL_PLAYHOOK);
  HAB hab = qroApp()->hab ? qroApp()->hab : WinQueryAnchorBlock(qroApp()->hwndClient);
  return fSet ? WinSetHook(hab, 0, type, pfn, rs->hmodHooks)
              : WinReleaseHook(hab, 0, type, pfn, rs->hmodHooks);
}

// The Class/ID value of the window that has the input focus now.
ULONG FocusClassId(void) {
  HWND hwnd = WinQueryFocus(HWND_DESKTOP);
  CHAR szClass[80];
  memset(szClass, 0, sizeof szClass);
  WinQueryClassName(hwnd, sizeof szClass, szClass);
  return qroClassIdValue(szClass, WinQueryWindowUShort(hwnd, QWS_ID));
}

// The name of a system atom into a buffer of cb bytes; "" for atom 0.
void AtomName(ATOM atom, PSZ psz, USHORT cb) {
  psz[0] = 0;
  if (atom) WinQueryAtomName(WinQuerySystemAtomTable(), atom, psz, cb);
}

}  // namespace qro
