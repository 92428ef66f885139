/* KLVHOOKS: the hook library's exports.
 *
 * Two halves. The journal hooks (JHKDLL_*): the record and playback hook
 * procedures that the window system calls, and the exports that start and
 * stop a recording or a replay, set the stop hotkeys and tune the replay
 * speed. The remote control (RMT_*): any program drives a running QUINTARO
 * through them; each call posts one request to QUINTARO's main window and,
 * for the requests that do real work, waits until the main window signals
 * completion on the system semaphore RMT_SEMNAME.
 *
 * The library's data exists once per desktop (the desktop of pl_sys.h) and
 * is shared by every process that uses it: stop keys, speed, replay state,
 * the notify window with its ready mark, and the remote return value. A
 * process must be a member of the desktop to reach QUINTARO's window: call
 * WinInitialize first (a remote-control client needs no message queue).
 *
 * Every export is a plain C function under its own name. Null pointers are
 * taken as "no name" / "nothing to fill", never a crash. */
#ifndef KLVHOOKS_H
#define KLVHOOKS_H

#include "pl_types.h"

/* Exported from libKLVHOOKS.so (built with hidden visibility by default). */
#define JHKAPI __attribute__((visibility("default")))

PL_EXTERN_C_BEGIN

/* ---- Messages sent to the notify window (always synchronously) ----------
 * The transfer record holds the event for JHK_RECORDMSG and receives the
 * next record on JHK_PLAYNEXT. The begin messages carry atoms of the system
 * atom table in their low words (0: no bitmap file); the library deletes them
 * once the send has returned. */
#define JHK_RECORDMSG 0x1000 /* one recorded event is in the transfer record */
/* JHK_PLAYNEXT: put the next record there; 1, or 0 when a key-down record's
 * focus check failed */
#define JHK_PLAYNEXT 0x1001
#define JHK_BEGINRECORD 0x1002 /* mp1 bitmap file atom or 0, mp2 Recording File atom */
#define JHK_EXITRECORD 0x1003
#define JHK_BEGINPLAY 0x1004 /* mp1 bitmap file atom or 0, mp2 Recording File atom */
#define JHK_EXITPLAY 0x1005

/* ---- Fixed values of the journal hooks ---- */
#define JHK_SPEED_BASE (-25L)    /* speed adjustment after SETPLAYSPEED(0) / CHANGEPLAYSPEED(0) */
#define JHK_STOPKEY_DEFAULT 0x45 /* Num Lock: initial stop-record and stop-run scan code */
#define JHK_NOTIFY_MAX 100       /* WM_JOURNALNOTIFY events held back at most */
#define JHK_WAIT_MAX 10000UL     /* a longer replay wait is dropped (no wait at all) */
#define JHK_FOCUS_PENALTY 1000L  /* extra wait of a key whose focus check failed */
#define JHK_START_X 200          /* the pointer move that starts a replay without a begin record */
#define JHK_START_Y 200

/* ---- Requests posted to the main window ----------------------------------
 * Names travel as atoms of the system atom table, added by the caller's
 * export and deleted by the main window when it reads them. */
#define RMT_OPEN_PRODUCTLEVEL 0x1050 /* mp1 product atom | level atom << 16 */
#define RMT_SELECT_GROUP 0x1051      /* mp1 group atom; mp2 1 select, 0 deselect */
#define RMT_SELECT_CASE 0x1052       /* mp1 group atom | case atom << 16; mp2 as above */
#define RMT_COMMAND 0x1053           /* mp1 command id; mp2 its argument */

/* The menu commands RMT_COMMAND may carry (its mp1's low word). */
#define RMT_CMD_RECORD 5030
#define RMT_CMD_RUN 5033 /* Run Once */
#define RMT_CMD_RUNFOREVER 5034
#define RMT_CMD_RUNALLGROUPS 5035
#define RMT_CMD_RUNALLGROUPSFOREVER 5036
#define RMT_CMD_LOGGING 5046  /* toggles logging */
#define RMT_CMD_HIDEMODE 5047 /* mp2 the new state */

/* The one table of them, read by both sides: the exports refuse any other
 * command unposted, and the main window refuses one that a client posted
 * itself, with RMT_RC_NOTFOUND and the completion semaphore cleared. */
static const USHORT RMT_CMD_ALLOWED[] = {
    RMT_CMD_RECORD,  RMT_CMD_RUN,     RMT_CMD_RUNFOREVER, RMT_CMD_RUNALLGROUPS, RMT_CMD_RUNALLGROUPSFOREVER,
    RMT_CMD_LOGGING, RMT_CMD_HIDEMODE};

/* Remote return values. */
#define RMT_RC_ACCEPTED 0
#define RMT_RC_BUSY 2
#define RMT_RC_NOSEM 3      /* another synchronous request is outstanding */
#define RMT_RC_POSTFAILED 4 /* no main window, or its queue is full */
#define RMT_RC_NOTFOUND 5   /* command not allowed; group, case or level not found */
#define RMT_RC_FAILED 6     /* a judged replay did not pass */
/* Open: the product level's data file was refused (damaged, or more than
 * QUINTARO's lists hold); the level is open, empty and read-only, and the
 * reason is on QUINTARO's standard error and in its debug trace. */
#define RMT_RC_REFUSED 7

/* Completion semaphore: created and set by the waiting export, cleared by
 * the main window when the work is done. */
#define RMT_SEMNAME "\\sem\\qro"
#define RMT_WAIT_MS 300000L

/* The remote-control trace: the file named by this environment variable,
 * else $XDG_STATE_HOME/quintaro/remote.log (~/.local/state/quintaro/remote.log
 * when XDG_STATE_HOME is unset or not absolute). Its directory is made when
 * missing; a line that cannot be written is dropped. Lines end with LF. */
#define RMT_LOG_ENV "QUINTARO_REMOTE_LOG"

/* The transfer record: the 26-byte record of the Recording File (QROREC of
 * the main program's recording-file header). */
struct _QROREC;

/* ---- Journal hooks ---- */
JHKAPI void JHKDLL_INIT(void);
/* Once, at start-up of the main program, before any hook is set: resets the
 * hook semaphore, keeps the notify window and module handle, and fills
 * *ppTransfer with the transfer record's address in the caller's process. */
JHKAPI void JHKDLL_INITJHKDLL(HWND hwndNotify, struct _QROREC** ppTransfer, HMODULE hmod);
/* TRUE once the main program's start-up has finished (its product level
 * open, its message loop about to run): remote clients may give it requests
 * from now on (RMT_QUERYREADYWINDOW). The mark names the top-level window
 * that holds the notify window and is set only by the process that owns it;
 * FALSE, at shut-down, takes that process's own mark away. JHKDLL_INITJHKDLL
 * clears it: a new notify window is not ready until its program says so. */
JHKAPI void JHKDLL_SETREADY(BOOL fReady);
JHKAPI void JHKDLL_INITRECORD(void);
/* The journal-record hook procedure (HK_JOURNALRECORD). */
JHKAPI void JHKDLL_RECORDHOOK(HAB hab, PQMSG pqmsg);
/* Resets the replay state (counter, flags, transfer record). */
JHKAPI void JHKDLL_INITPLAY(void);
/* The journal-playback hook procedure (HK_JOURNALPLAYBACK): the wait in ms. */
JHKAPI ULONG JHKDLL_PLAYHOOK(HAB hab, BOOL fSkip, PQMSG pqmsg);
JHKAPI void JHKDLL_SETSTOPRECORDKEY(UCHAR scan);
JHKAPI UCHAR JHKDLL_GETSTOPRECORDKEY(void);
JHKAPI void JHKDLL_SETSTOPPLAYKEY(UCHAR scan);
JHKAPI UCHAR JHKDLL_GETSTOPPLAYKEY(void);
/* Full file names; the bitmap name may be null or empty. A null or empty
 * Recording File name does nothing. */
JHKAPI void JHKDLL_BEGINRECORD(PCSZ pszFile, PCSZ pszBitmap, UCHAR scanStop);
JHKAPI void JHKDLL_EXITRECORD(void);
/* A null Recording File name does nothing; an empty one is passed on. */
JHKAPI void JHKDLL_BEGINPLAY(PCSZ pszFile, PCSZ pszBitmap);
JHKAPI void JHKDLL_EXITPLAY(void);
/* 0 restores JHK_SPEED_BASE; any other delta is added (32-bit, no bound). */
JHKAPI void JHKDLL_CHANGEPLAYSPEED(LONG delta);
/* Speed adjustment := value + JHK_SPEED_BASE. */
JHKAPI void JHKDLL_SETPLAYSPEED(LONG value);

/* ---- Remote control: every result is the remote return value unless
 * stated. Open, run, hide mode and logging wait for the main window (at
 * most RMT_WAIT_MS); selections return at once. ---- */
JHKAPI USHORT RMT_OPENPRODUCTLEVEL(PCSZ pszProduct, PCSZ pszLevel);
JHKAPI USHORT RMT_SELECTCASE(PCSZ pszGroup, PCSZ pszCase, USHORT fSelect);
JHKAPI USHORT RMT_SELECTGROUP(PCSZ pszGroup, USHORT fSelect);
JHKAPI USHORT RMT_RUNSELECTEDCASES(USHORT fForever);
JHKAPI USHORT RMT_RUNCASE(PCSZ pszGroup, PCSZ pszCase, USHORT fForever);
JHKAPI USHORT RMT_RUNGROUP(PCSZ pszGroup, USHORT fForever);
/* Stores the value and returns it. */
JHKAPI USHORT RMT_SETRETURNVALUE(USHORT value);
JHKAPI USHORT RMT_QUERYRETURNVALUE(void);
/* Always 0; the outcome is in RMT_QUERYRETURNVALUE. */
JHKAPI USHORT RMT_SETHIDEMODE(USHORT fHide);
/* Toggles logging; the argument is not used. Always 0. */
JHKAPI USHORT RMT_SETLOGGINGON(USHORT unused);
/* The main window every request goes to (registered by JHKDLL_INITJHKDLL),
 * 0 when none is registered. For a client that posts requests and waits on
 * RMT_SEMNAME itself, by the exports' protocol, to wait longer than
 * RMT_WAIT_MS or to give a command that has no export. The registration
 * outlives its process: after a crash it names a window that is gone. */
JHKAPI HWND RMT_QUERYNOTIFYWINDOW(void);
/* The same window, but only while its program is ready (JHKDLL_SETREADY)
 * and alive: the marked top-level window still exists on the desktop.
 * Else 0, also for a registration whose start-up is still under way. The
 * top-level window goes to *phwndFrame when given (0 with a result of 0).
 * What a client asks before its first request. */
JHKAPI HWND RMT_QUERYREADYWINDOW(PHWND phwndFrame);

PL_EXTERN_C_END

#endif
