/* QUINTARO's one process-wide state record and its accessor.
 *
 * Everything runs on the main window's thread. AppState is one record,
 * reached through qroApp(); its fields start at zero unless a default is
 * given (qroAppReset, at start-up, sets the defaults). */
#ifndef QRO_STATE_H
#define QRO_STATE_H

#include "objects.h"
#include "platform.h"

#define QRO_CCHTITLE 262
#define QRO_CCHCURRENTCASE 260

typedef struct _APPSTATE {
  HAB hab;
  HMQ hmq;
  HWND hwndFrame;
  HWND hwndClient;
  HWND hwndHelp;
  CHAR szDataDir[QRO_CCHPATH];
  CHAR szPlFile[QRO_CCHPATH];
  CHAR szTraceFile[QRO_CCHPATH];
  CHAR szLogFile[QRO_CCHPATH];
  CHAR szTitle[QRO_CCHTITLE];
  CHAR szAboutText[QRO_CCHPATH];
  CHAR szPLDataFile[QRO_CCHPATH];
  PPLOBJECT pCurrentPL;
  PLENTRY RemotePLRequest;
  USHORT fDebugTrace;
  USHORT fHide;
  USHORT fStartFailed;
  USHORT fLogging; /* default 1 */
  USHORT fCascade; /* default 1 */
  USHORT usRecordDelay;
  USHORT idRecordDelayItem; /* default 5200 */
  USHORT fRemoteCommand;
  HWND hwndRemoteList;
  /* Run state. */
  USHORT fForever;
  USHORT fAllGroups;
  USHORT fPlayingGroup;
  USHORT fPlayingCases;
  SHORT iGroup;
  SHORT iCase;
  HWND hwndRunList;
  USHORT usRunMode;
  CHAR szCurrentCase[QRO_CCHCURRENTCASE];
  /* Record: the case named by the Record command. */
  CHAR szRecordCase[QRO_CCHNAME];
  /* The list that had the focus when a run or Record hid the main window:
   * it gets the focus back when the window comes back (mainwin.h). */
  HWND hwndFocusList;
} APPSTATE, *PAPPSTATE;

PAPPSTATE qroApp(void);

#endif
