/* Recording, playback and the verdict: the main program's side of the
 * journal hooks. One ReplayState for the program, reached through
 * qroReplayState(); the shell reaches this layer only through the names
 * below. */
#ifndef QRO_REPLAY_H
#define QRO_REPLAY_H

#include <stdio.h>

#include "platform.h"
#include "recfile.h"

#define QRO_CCHRECPATH 261   /* szRecordingPath: up to 260 characters */
#define QRO_CCHBMPPATH 129   /* szBitmapPath: up to 128 characters */

/* Verdict values. */
#define QRO_FAILED 0
#define QRO_SUCCEEDED 1
#define QRO_SCREENFAILURE 4
/* Any other value is CONFIRM_ERROR. */

typedef struct _REPLAYSTATE {
  USHORT fRecording;
  USHORT fPlaying;
  USHORT fRecordBeeping; /* 0 or all bits set */
  USHORT fRunBeeping;    /* 0 or all bits set */
  USHORT fIndicatorRec;
  USHORT fIndicatorPlay;
  HMODULE hmodHooks;
  QROREC *pTransfer;     /* the hook library's transfer record */
  FILE *pRecordingFile;
  FILE *pJournalTrace;
  CHAR szRecordingPath[QRO_CCHRECPATH];
  CHAR szJournalTraceFile[QRO_CCHRECPATH];
  CHAR szBitmapPath[QRO_CCHBMPPATH];
  /* The confirmation settings of the case being recorded or replayed
   * (qroSetConfirmation). */
  USHORT usConfirmStyle;
  USHORT usBitmapStyle;
  CHAR szProgram[13];
  CHAR szDllName[9];
  CHAR szFunction[32];
  CHAR szFile1[256];
  CHAR szFile2[256];
} REPLAYSTATE, *PREPLAYSTATE;

PREPLAYSTATE qroReplayState(void);
/* Back to the state of a fresh start (tests). */
void qroReplayReset(void);

/* Binds the program to KLVHOOKS (while the client window is created) and
 * releases it (WM_DESTROY). */
void qroInitHooks(HWND hwndClient);
void qroFreeHooks(void);

/* The recording and playback handler: the hook notifications 0x1000 to
 * 0x1005, WM_TIMER (every id but the record delay's), the beeping, hotkey
 * and speed commands and the ids without menu item 5031, 5037, 5061 to
 * 5065. Its result counts for JHK_PLAYNEXT only. */
MRESULT qroReplayDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

#endif
