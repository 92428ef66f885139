// Playback: the replay of a Recording File through the playback hook, the
// end of a replay with its verdict and result line, how a run goes on, and
// the speed and beeping commands. The hotkey and Tune dialogs stand above
// this layer: the dispatcher opens them.
//
// A replay whose file holds no whole record ends at once with the same end
// processing as any other (judged, logged, the run goes on), so a run never
// waits for a replay that never started.
#include <stdarg.h>
#include <string.h>

#include "klvhooks.h"
#include "messages.h"
#include "replay.h"
#include "replay_internal.h"
#include "resultlog.h"
#include "state.h"
#include "trace.h"

namespace {

bool g_fHookSet = false;       // the playback hook is set
bool g_fDeliveredOne = false;  // the replay delivered at least one record

void ReportMissing(void) {
  qroLogMissingFile(qroReplayState()->szRecordingPath);
  qroTrace("Could not open file\n");
}

void EndOfReplay(void);

// Step 6 of the end of a replay and commands 5063 and 5065: the current
// path again, without the hook library's reset.
void ReplayCurrentPath(BOOL fReportMissing) {
  PREPLAYSTATE rs = qroReplayState();
  rs->pRecordingFile = qroOpenRecording(0, FALSE, "rb");
  if (!rs->pRecordingFile) {
    if (fReportMissing) ReportMissing();
    return;
  }
  qroTrace("Opened file\n");
  qroStartReplay();
}

void EndOfReplay(void) {
  PREPLAYSTATE rs = qroReplayState();
  PAPPSTATE app = qroApp();
  bool fDelivered = g_fDeliveredOne;
  qroStopReplay();
  if (app->fLogging || app->fHide) {
    CHAR szStart[QRO_CCHTIME], szEnd[QRO_CCHTIME];
    qroFormatTime(time(nullptr), szEnd);
    qroFormatTime(rs->ulReplayStart, szStart);
    USHORT v = qroVerdict();
    if (v != QRO_SUCCEEDED) RMT_SETRETURNVALUE(RMT_RC_FAILED);
    if (app->fLogging) qroLogResult(v, szStart, szEnd, app->szCurrentCase);
  }
  if (!app->fForever && !app->fPlayingCases && !app->fPlayingGroup) return;
  if (WinGetPhysKeyState(HWND_DESKTOP, JHKDLL_GETSTOPPLAYKEY()) & 0x8000) {
    if (app->fLogging) qroLogAbort(rs->ulReplayStart);
    WinPostMsg(app->hwndClient, QRO_ABORTRUN, 0, 0);
    return;
  }
  if (app->fPlayingCases) {
    WinPostMsg(app->hwndClient, QRO_PLAYNEXTCASE, 0, 0);
    return;
  }
  if (app->fPlayingGroup) {
    WinPostMsg(app->hwndClient, QRO_PLAYNEXTGROUP, 0, 0);
    return;
  }
  // Only fForever: the same file once more. A file that delivers nothing
  // would repeat without end, inside this very call: that repeat ends here.
  if (!fDelivered) {
    app->fForever = 0;
    return;
  }
  if (app->fLogging) qroLogDefaultJournal();
  ReplayCurrentPath(FALSE);
}

MRESULT OnBeginPlay(MPARAM mp1, MPARAM mp2) {
  PREPLAYSTATE rs = qroReplayState();
  if (rs->fPlaying || rs->fRecording) return 0;  // one at a time
  rs->pRecordingFile = qroOpenRecording(ATOM(SHORT1FROMMP(mp2)), FALSE, "rb");
  qro::AtomName(ATOM(SHORT1FROMMP(mp1)), rs->szBitmapPath, sizeof rs->szBitmapPath);
  if (!rs->pRecordingFile) {
    ReportMissing();
    return 0;
  }
  qroTrace("Opened file\n");
  qroStartReplay();
  return 0;
}

MRESULT OnPlayNext(void) {
  PREPLAYSTATE rs = qroReplayState();
  PAPPSTATE app = qroApp();
  if (!rs->fPlaying || !rs->pRecordingFile || !rs->pTransfer) return 1;
  if (rs->usRecordIndex == 1) rs->ulReplayStart = time(nullptr);
  if (!qroRecRead(rs->pRecordingFile, rs->usRecordIndex, rs->pTransfer)) {
    EndOfReplay();
    return 1;
  }
  g_fDeliveredOne = true;
  rs->usRecordIndex += 1;
  QMSG m;
  qroRecDecode(rs->pTransfer, &m);
  if ((m.msg == WM_CHAR || m.msg == WM_VIOCHAR) && !(SHORT1FROMMP(m.mp1) & KC_KEYUP)) {
    ULONG ulPlay = qro::FocusClassId();
    if (app->fDebugTrace) qroLogFocusCheck(ULONG(m.hwnd), ulPlay);
    return ULONG(m.hwnd) == ulPlay ? 1 : 0;
  }
  return 1;
}

void StopIfPlaying(void) {
  if (qroReplayState()->fPlaying) qroStopReplay();
}

MRESULT DoBeginPlay(HWND, USHORT, MPARAM mp1, MPARAM mp2) { return OnBeginPlay(mp1, mp2); }
MRESULT DoPlayNext(HWND, USHORT, MPARAM, MPARAM) { return OnPlayNext(); }
MRESULT DoStop(HWND, USHORT, MPARAM, MPARAM) {
  StopIfPlaying();
  return 0;
}
MRESULT DoRunBeeping(HWND, USHORT, MPARAM, MPARAM) {
  qroReplayState()->fRunBeeping = qroReplayState()->fRunBeeping ? 0 : 0xFFFF;
  return 0;
}
// The speed commands: their change of the speed adjustment (0: back to normal).
MRESULT DoSpeed(HWND, USHORT msg, MPARAM, MPARAM) {
  JHKDLL_CHANGEPLAYSPEED(msg == IDM_SPEEDFASTER ? -100 : msg == IDM_SPEEDSLOWER ? 100 : 0);
  return 0;
}
// 5063 replays the current path; 5065 does so without end.
MRESULT DoPlayCurrent(HWND, USHORT msg, MPARAM, MPARAM) {
  PREPLAYSTATE rs = qroReplayState();
  if (msg == IDM_PLAYLAST) qroApp()->fForever = 1;
  if (!rs->fPlaying && !rs->fRecording) ReplayCurrentPath(TRUE);
  return 0;
}

struct PlayRoute {
  USHORT msg;
  MRESULT (*pfn)(HWND, USHORT, MPARAM, MPARAM);
};
constexpr PlayRoute kPlayRoutes[] = {
    {JHK_BEGINPLAY, DoBeginPlay},
    {JHK_PLAYNEXT, DoPlayNext},
    {JHK_EXITPLAY, DoStop},
    {IDM_PLAYDEFAULT, DoStop},
    {5064, DoStop},
    {IDM_RUNBEEPING, DoRunBeeping},
    {IDM_SPEEDNORMAL, DoSpeed},
    {IDM_SPEEDFASTER, DoSpeed},
    {IDM_SPEEDSLOWER, DoSpeed},
    {IDM_PLAYFIRST, DoPlayCurrent},
    {IDM_PLAYLAST, DoPlayCurrent},
};

}  // namespace

FILE* qroOpenRecording(ATOM atom, BOOL fDelete, PCSZ pszMode) {
  PREPLAYSTATE rs = qroReplayState();
  PCSZ pszPath = rs->szRecordingPath;
  if (atom) {
    qro::AtomName(atom, rs->szRecordingPath, sizeof rs->szRecordingPath);
  } else if (pszMode[0] && pszMode[1] == 't') {
    pszPath = rs->szJournalTraceFile;
  }
  if (fDelete) remove(pszPath);
  // Text mode is the file's content here (CR LF written by the writer).
  CHAR szMode[4] = {pszMode[0], pszMode[1] == 't' ? 'b' : pszMode[1], 0, 0};
  FILE* f = pszPath[0] ? fopen(pszPath, szMode) : nullptr;
  qroTrace("Opened file %s, fid = %lx\n", pszPath, f ? (unsigned long)fileno(f) : 0ul);
  return f;
}

void qroStartReplay(void) {
  PREPLAYSTATE rs = qroReplayState();
  PAPPSTATE app = qroApp();
  rs->fPlaying = 1;
  g_fDeliveredOne = false;
  WinStartTimer(app->hab, app->hwndClient, QRO_TID_PLAYING, 500);
  rs->usRecordIndex = 0;
  rs->ulReplayStart = time(nullptr);
  if (!rs->pTransfer || !qroRecRead(rs->pRecordingFile, 0, rs->pTransfer)) {
    EndOfReplay();
    return;
  }
  rs->usRecordIndex = 1;
  g_fHookSet = qro::SetJournalHook(HK_JOURNALPLAYBACK, TRUE) != FALSE;
}

void qroStopReplay(void) {
  PREPLAYSTATE rs = qroReplayState();
  PAPPSTATE app = qroApp();
  if (g_fHookSet) qro::SetJournalHook(HK_JOURNALPLAYBACK, FALSE);
  g_fHookSet = false;
  if (rs->pRecordingFile) {
    qroTrace("Closed file, fid = %lx\n", (unsigned long)fileno(rs->pRecordingFile));
    fclose(rs->pRecordingFile);
  }
  rs->pRecordingFile = nullptr;
  rs->fPlaying = 0;
  WinStopTimer(app->hab, app->hwndClient, QRO_TID_PLAYING);
  WinAlarm(HWND_DESKTOP, WA_NOTE);
}

namespace qro {

MRESULT OnPlayMessage(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  for (const PlayRoute& r : kPlayRoutes)
    if (r.msg == msg) return r.pfn(hwnd, msg, mp1, mp2);
  return 0;
}

}  // namespace qro
