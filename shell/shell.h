/* The application shell: QUINTARO's one process-wide state record, its main
 * window procedure and the shell routines the other subsystems call.
 *
 * Everything runs on the main window's thread. AppState is one record,
 * reached through qroApp(); its fields start at zero unless a default is
 * given (qroAppReset sets the defaults). */
#ifndef QRO_SHELL_H
#define QRO_SHELL_H

#include <time.h>

#include "messages.h"
#include "platform.h"
#include "store.h"

#define QRO_CCHTITLE 262
#define QRO_CCHCURRENTCASE 260
#define QRO_CCHTIME 25 /* a 24-character time stamp and its NUL */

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
} APPSTATE, *PAPPSTATE;

PAPPSTATE qroApp(void);
/* Back to the state of a fresh start, defaults set (tests). */
void qroAppReset(void);

/* ---- Start-up and main window ---- */
/* The program entry: start-up, message loop, shut-down; never returns
 * (DosExit with exit code 1). */
int qroMain(int argc, char** argv);
/* The same in steps, for tests: qroStart runs start-up up to the message
 * loop and returns QRO_START_RUNNING, QRO_START_SECOND (a second instance:
 * the box was shown, the queue destroyed) or QRO_START_CANCELLED (no
 * product level chosen: the frame exists, hidden); qroEnd runs the
 * shut-down without ending the process. */
#define QRO_START_RUNNING 0
#define QRO_START_SECOND 1
#define QRO_START_CANCELLED 2
/* Start-up refused before any window: the data directory does not fit (its
 * box was shown, the queue destroyed). */
#define QRO_START_FAILED 3
/* The longest data directory, its "/" included: every file name of the
 * directory (12 characters at most, QUINTARO.LOG or a unique n.CSE) must
 * still fit in a 256-byte buffer. */
#define QRO_CCHDATADIRMAX (QRO_CCHPATH - 1 - 12)
USHORT qroStart(int argc, char** argv);
/* Start-up's first step: szDataDir from the value of QUINTARO (null: not
 * set, the current directory): trailing blanks and one ";" removed, a "/"
 * appended. FALSE (szDataDir empty, *pcch its length) when it is longer
 * than QRO_CCHDATADIRMAX. */
BOOL qroResolveDataDir(PCSZ pszValue, PULONG pcch);
void qroRunLoop(void);
void qroEnd(void);

/* The client's WM_CREATE (opens the log and the product level, binds the
 * hook library), WM_DESTROY (the save question, closing) and WM_PAINT; the
 * dispatcher routes them here. */
void qroCreateClient(HWND hwnd);
void qroDestroyClient(HWND hwnd);
void qroPaintClient(HWND hwnd);

extern "C" MRESULT QRO_WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
    __attribute__((visibility("default")));

/* Puts the data directory in front of a name without "/", in place; a
 * result that would not fit in 256 bytes leaves the buffer empty (a cut path
 * would name another file). */
PSZ qroPrependPath(PSZ pszFile);
PSZ qroStripPath(PSZ pszFile);
void qroTrace(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));
void qroUpdateTitle(void);
void qroSignalRemote(void);
/* Appends text to a file, every "\n" stored as CR LF, opening and closing
 * the file (the results log, the debug trace, the journal trace). FALSE when
 * the file cannot be opened or written. */
BOOL qroAppendText(PCSZ pszFile, PCSZ pszText);

/* A message box as the program shows it everywhere, except in hide mode, where a box
 * that only informs (MB_OK alone) does not wait: its caption and text go to
 * standard error and the debug trace and MBID_OK is returned. */
USHORT qroMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     USHORT flStyle);

/* ---- Command dispatcher ---- */
USHORT qroDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

/* ---- Record command: 5030, the record-delay countdown (timer 3) and
 * IDM_RECORDNOW; the dispatcher routes them here ---- */
void qroRecordCommand(HWND hwnd);
void qroRecordDelayTick(HWND hwnd);
void qroRecordNow(HWND hwnd);

/* ---- Run sequencer ---- */
USHORT qroRunDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
void qroSetConfirmation(const CASEREC* pcase);

/* ---- Results log ---- */
void qroLogWrite(PCSZ pszText);
/* Rotation to QROLOG.SAV and the run header. */
void qroLogStart(void);
/* The opened block, the column header and the rule. */
void qroLogOpened(PCSZ pszProduct, PCSZ pszLevel);
/* The 24-character time stamp of t (local time), zero-padded day. */
void qroFormatTime(time_t t, CHAR szOut[QRO_CCHTIME]);
/* The lines the replay writes, in the log's own texts, through qroLogWrite:
 * the result line of a verdict (0 FAILED, 1 SUCCEEDED, 4 SCREEN FAILURE,
 * any other CONFIRM_ERROR) with the two 24-character stamps and the case
 * field; the abort line (stamped now); the default journal line; the focus
 * check line. */
void qroLogResult(USHORT usVerdict, PCSZ pszStart, PCSZ pszEnd, PCSZ pszCase);
void qroLogAbort(void);
void qroLogDefaultJournal(void);
void qroLogFocusCheck(ULONG ulRecorded, ULONG ulPlayed);
/* A Recording File that a replay cannot open; written whether or not
 * logging is on. */
void qroLogMissingFile(PCSZ pszFile);

/* ---- Remote requests ---- */
USHORT qroRemoteDispatch(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

/* ---- Group window arrangement and Windows menu ---- */
void qroMinimizeGroups(BOOL fCommand);
void qroCascadeGroups(BOOL fCommand);
void qroRefreshWindowsMenu(HWND hwndMenuBar);
void qroSelectWindow(USHORT idItem);

#endif
