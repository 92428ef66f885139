/* Frame windows and what lives on them: frame controls, menus, accelerator
 * tables, dialogs, message boxes, the clipboard, the help layer and
 * pointers from resources.
 *
 * Class names and the FCF_/FS_/MIS_/MIA_ flags are in pl_ctl_consts.h.
 * Every function is safe to call with a null or stale handle, a null pointer
 * or a too-small buffer: it returns its error result and nothing crashes.
 *
 * Values fixed by the system's own texts: FID_TITLEBAR 0x8003, FID_CLIENT
 * 0x8008, the help system commands 0x8012..0x8014, MB_YESNO 4, MB_SYSTEMMODAL
 * 0x1000, MB_MOVEABLE 0x4000, DID_OK 1, DID_CANCEL 2, CFI_SELECTOR 0x0100,
 * HM_DISPLAY_HELP 0x0222, HM_ERROR 0x022E, HM_QUERY_KEYS_HELP 0x0230,
 * HMERR_NO_MEMORY 0x00002007 and WM_COMMAND's source CMDSRC_MENU 2. Every
 * other number is this layer's own choice. */
#ifndef PL_FRAME_H
#define PL_FRAME_H

#include "pl_ctl_consts.h"
#include "pl_gpi.h"
#include "pl_types.h"
#include "pl_win.h"

PL_EXTERN_C_BEGIN

/* ---- Frame windows --------------------------------------------------------
 *
 * A frame (class WC_FRAME) is a window with a border and frame controls as
 * child windows, laid out on every size change:
 *
 *   FID_SYSMENU   the system menu button, left in the title bar line
 *   FID_TITLEBAR  the title bar: shows the frame's text, moves the frame
 *                 when dragged (movable frames), looks active while the
 *                 frame holds the focus
 *   FID_MINMAX    the minimize / maximize (restore) buttons, right
 *   FID_MENU      the menu bar under the title bar
 *   FID_CLIENT    the client: everything inside
 *
 * Setting the frame's text sets the title bar's and the other way round.
 * A minimized frame hides its controls and client and shows its icon (the
 * FCF_ICON pointer, or a plain tile) with its title under it; restoring
 * brings everything back. Sizing borders size the frame when dragged.
 *
 * The frame hands WM_COMMAND, WM_INITMENU, WM_MENUSELECT, WM_MENUEND,
 * WM_HELP, WM_CLOSE and WM_ACTIVATE to its client; WM_SYSCOMMAND it carries
 * out itself (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE: WM_CLOSE to
 * the client; the SC_HELP* commands go to the associated help instance). */
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

/* Frame messages (the range 0x0040..0x005F is this header's). */
#define WM_FORMATFRAME 0x0040    /* lay the frame controls out again */
#define WM_UPDATEFRAME 0x0041    /* mp1 = FCF_* of controls added since creation */
#define WM_QUERYICON 0x0042      /* the frame's icon (HPOINTER) */
#define WM_SETICON 0x0043        /* mp1 = HPOINTER; TRUE */
#define WM_QUERYTRACKINFO 0x0044 /* mp1 = PTRACKINFO to fill: size limits */
#define WM_TRACKFRAME 0x0045     /* mp1 = TF_* : move or size with the pointer */
#define WM_QUERYFRAMEINFO 0x0046 /* FI_* bits */

/* WM_TRACKFRAME: what the pointer drags. */
#define TF_LEFT 0x0001
#define TF_TOP 0x0002
#define TF_RIGHT 0x0004
#define TF_BOTTOM 0x0008
#define TF_MOVE 0x000F

/* WM_QUERYFRAMEINFO answers. */
#define FI_FRAME 0x0001
#define FI_ACTIVATEOK 0x0002
#define FI_NOMOVEWITHOWNER 0x0004

typedef struct _TRACKINFO {
  LONG cxMin, cyMin; /* the smallest size the frame can be given */
  LONG cxMax, cyMax;
} TRACKINFO, *PTRACKINFO;

/* Control data of WC_FRAME for WinCreateWindow (cb = sizeof(FRAMECDATA)). */
typedef struct _FRAMECDATA {
  USHORT cb;
  ULONG flCreateFlags; /* FCF_* */
  HMODULE hmodResources;
  USHORT idResources;
} FRAMECDATA, *PFRAMECDATA;

/* System commands (WM_SYSCOMMAND mp1; menus with MIS_SYSCOMMAND items and
 * the frame controls send them). */
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008
#define SC_HELPKEYS 0x8012
#define SC_HELPINDEX 0x8013
#define SC_HELPEXTENDED 0x8014

/* WM_COMMAND / WM_SYSCOMMAND mp2: MPFROM2SHORT(source, TRUE when by the
 * pointer). */
#ifndef CMDSRC_PUSHBUTTON
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0
#endif

/* Creates a frame (class WC_FRAME, style flStyle: WS_VISIBLE and FS_*) with
 * the frame controls *pflCreateFlags asks for; FCF_MENU, FCF_ICON and
 * FCF_ACCELTABLE take the resources `idResources` of module hmod (0: the
 * program). FCF_SHELLPOSITION gives the frame a position and size of the
 * layer's choosing (cascaded on the screen). The client (class
 * pszClientClass, style flClientStyle) is made when a class is given; its
 * handle goes to *phwndClient (may be null). The client's WM_CREATE runs
 * inside the call. NULLHANDLE when the frame cannot be made (bad parent,
 * unknown client class, a client refusing WM_CREATE) and then nothing is
 * left behind. Missing resources leave out their control, and the frame is
 * still made. */
PLAPI HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PSZ pszClientClass,
                              PSZ pszTitle, ULONG flClientStyle, HMODULE hmod, USHORT idResources,
                              PHWND phwndClient);

/* Hands the frame's controls out of their places and back: the frame
 * recomputes its layout (as after a size change). */
PLAPI BOOL WinUpdateFrame(HWND hwndFrame);

/* ---- Menus ------------------------------------------------------------------
 *
 * A menu (class WC_MENU) is a menu bar (style MS_ACTIONBAR) or a pull-down,
 * made from a menu resource with WinLoadMenu or item by item. Each item with
 * MIS_SUBMENU owns its pull-down menu window (hwndSubMenu). Before a
 * pull-down opens, the menu bar's owner (the frame, which hands it to its
 * client) gets WM_INITMENU, mp1 = the item id, mp2 = the pull-down; on
 * entering menu mode it gets WM_INITMENU for the menu bar itself. Choosing an
 * item posts WM_COMMAND (WM_SYSCOMMAND for MIS_SYSCOMMAND, WM_HELP for
 * MIS_HELP) to the same window, mp1 = the id, mp2 = MPFROM2SHORT(CMDSRC_MENU,
 * by pointer). Disabled items cannot be chosen; separators cannot be
 * selected.
 *
 * Keyboard: F10 or a lone Alt press and release (of the frame that holds the
 * focus, or the nearest frame above it with a menu) enters menu mode; Alt and
 * a mnemonic letter opens that pull-down at once. In menu mode the arrows
 * move, Enter or the mnemonic letter chooses, Esc closes one level, F10 or Alt
 * leaves. Pointer: a press on the menu bar opens the pull-down, a release on
 * an item chooses it, a press outside every open menu leaves menu mode. */
#define MS_ACTIONBAR 0x00000001UL

/* Special positions and results. */
#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)

typedef struct _MENUITEM {
  SHORT iPosition;    /* MIT_END to append */
  USHORT afStyle;     /* MIS_* */
  USHORT afAttribute; /* MIA_* */
  USHORT id;
  HWND hwndSubMenu; /* the pull-down of a MIS_SUBMENU item */
  ULONG hItem;      /* free for the application (bitmap handle for MIS_BITMAP) */
} MENUITEM, *PMENUITEM;

/* Menu messages. "search" = TRUE searches the pull-downs too, depth first. */
#define MM_INSERTITEM 0x0180 /* mp1 PMENUITEM, mp2 text; the position, MIT_ERROR */
#define MM_DELETEITEM 0x0181 /* mp1 (id, search); destroys its pull-down; items left */
#define MM_QUERYITEM 0x0182  /* mp1 (id, search), mp2 PMENUITEM to fill; BOOL */
#define MM_SETITEM 0x0183    /* mp1 (0, search), mp2 PMENUITEM (by its id); BOOL */
#define MM_QUERYITEMCOUNT 0x0184
#define MM_STARTMENUMODE 0x0185 /* mp1 TRUE: open the selected pull-down at once */
#define MM_ENDMENUMODE 0x0186
#define MM_REMOVEITEM 0x0187          /* as MM_DELETEITEM, the pull-down is kept */
#define MM_SELECTITEM 0x0188          /* mp1 (id, search), mp2 (0, TRUE: choose it); BOOL */
#define MM_QUERYSELITEMID 0x0189      /* mp1 (0, search): the id of the selected item, MIT_NONE */
#define MM_QUERYITEMTEXT 0x018A       /* mp1 (id, buffer size), mp2 buffer; characters copied */
#define MM_QUERYITEMTEXTLENGTH 0x018B /* mp1 id */
#define MM_SETITEMHANDLE 0x018C       /* mp1 id, mp2 handle */
#define MM_SETITEMTEXT 0x018D         /* mp1 id, mp2 text; BOOL */
#define MM_ITEMPOSITIONFROMID 0x018E  /* mp1 (id, search): the position in its menu, MIT_NONE */
#define MM_ITEMIDFROMPOSITION 0x018F  /* mp1 position: the id, MIT_ERROR */
#define MM_QUERYITEMATTR 0x0190       /* mp1 (id, search), mp2 mask: the attributes & mask */
#define MM_SETITEMATTR 0x0191         /* mp1 (id, search), mp2 (mask, values); BOOL */
#define MM_ISITEMVALID 0x0192         /* mp1 (id, search): TRUE when it can be chosen */
#define MM_QUERYITEMRECT 0x0193       /* mp1 (id, search), mp2 PRECTL in its menu's coordinates */

/* Loads menu `idMenu` of module hmod as the menu bar of the frame (its
 * FID_MENU, replacing one it had) and lays the frame out again. The menu
 * window, or NULLHANDLE when the resource does not exist or the frame is no
 * frame. */
PLAPI HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, USHORT idMenu);

/* ---- Accelerator tables -------------------------------------------------------
 *
 * A key that matches an entry of the table of the focus window's frame (or of
 * a frame above it), else of the queue's table, becomes WM_COMMAND to that
 * frame (WM_SYSCOMMAND with AF_SYSCOMMAND, WM_HELP with AF_HELP), mp1 = cmd,
 * mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE), as it leaves the queue, so
 * the focus window never sees the key. Matching: AF_VIRTUALKEY the virtual
 * key, AF_SCANCODE the scan code, AF_CHAR the character exactly as typed
 * (case counts, so Shift is not compared); AF_SHIFT, AF_CONTROL and AF_ALT
 * must be exactly the keys held (Ctrl and Alt only for AF_CHAR); key-downs,
 * or the lone release with AF_LONEKEY. The first matching entry wins. */
typedef struct _ACCEL {
  USHORT fs; /* AF_* */
  USHORT key;
  USHORT cmd;
} ACCEL, *PACCEL;

typedef struct _ACCELTABLE {
  USHORT cAccel;
  USHORT codepage;
  ACCEL aaccel[1];
} ACCELTABLE, *PACCELTABLE;

PLAPI HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, USHORT idAccelTable);
PLAPI HACCEL WinCreateAccelTable(HAB hab, PACCELTABLE pAccelTable);
/* FALSE while the table is set on a frame or a queue. */
PLAPI BOOL WinDestroyAccelTable(HACCEL haccel);
/* Sets the frame's table (hwndFrame 0: the calling thread's queue's); 0
 * removes it. The table stays the caller's. */
PLAPI BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
PLAPI HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame);
/* Copies up to cbCopyMax bytes of the table as an ACCELTABLE; returns the
 * bytes copied (with a null pointer: the bytes needed). */
PLAPI USHORT WinCopyAccelTable(HACCEL haccel, PACCELTABLE pAccelTable, USHORT cbCopyMax);
/* Turns a WM_CHAR for hwndFrame's table into its command in place; TRUE when
 * it did. The message loop does this itself. */
PLAPI BOOL WinTranslateAccel(HAB hab, HWND hwndFrame, HACCEL haccel, PQMSG pqmsg);

/* ---- Dialogs ------------------------------------------------------------------
 *
 * A dialog is a frame made from a dialog template; its controls are its
 * children and are owned by it, so their notifications come to the dialog
 * procedure. Positions and sizes of the template are dialog units: x a
 * quarter of the system font's average character width, y an eighth of its
 * character height. The template's size is the dialog below its title bar;
 * a title bar is added on top.
 *
 * The dialog procedure gets WM_INITDLG (mp1 = the control that will get the
 * focus, mp2 = the creation parameter) before the dialog shows; answering
 * TRUE says it set the focus itself. Messages it does not handle go to
 * WinDefDlgProc, which gives the keyboard interface: Tab and Shift+Tab move
 * between tab stops, the arrows within a group (an automatic radio button
 * is checked as the focus reaches it), a mnemonic letter (alone when the
 * focus control does not take characters, or with Alt) moves to its control
 * and presses a button, Enter presses the focused push button or the default
 * one (without either it is an ordinary key: WinDefDlgProc answers FALSE and
 * the dialog stays open), Esc sends WM_COMMAND DID_CANCEL. A
 * WM_COMMAND that reaches WinDefDlgProc dismisses the dialog with its id;
 * WM_CLOSE acts as Esc.
 *
 * WinDlgBox and WinProcessDlg run the dialog modally: its owner's top-level
 * window is disabled, and a message loop of their own runs until
 * WinDismissDlg (timers, posted messages, sent messages and journal playback
 * go on). A WM_QUIT that arrives meanwhile ends the dialog with DID_CANCEL
 * and is posted again for the outer loop. */
PLAPI USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                       PVOID pCreateParams);
/* Makes the dialog, hidden unless its template is WS_VISIBLE, and sends
 * WM_INITDLG. NULLHANDLE when the template does not exist, the parent is
 * bad, or a control's class is unknown. */
PLAPI HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                      PVOID pCreateParams);
/* Shows and runs a loaded dialog modally; returns the WinDismissDlg result
 * (DID_ERROR for a bad handle or a dialog destroyed while it ran). The
 * dialog stays (hidden) for the caller to destroy. */
PLAPI USHORT WinProcessDlg(HWND hwndDlg);
PLAPI BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult);
PLAPI MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2);

PLAPI BOOL WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PSZ pszText);
/* Copies at most cchBufferMax - 1 characters and a NUL; the length copied, 0
 * (and an empty buffer) when there is no such item. */
PLAPI USHORT WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer);
PLAPI SHORT WinQueryDlgItemTextLength(HWND hwndDlg, USHORT idItem);
/* The item's text as a decimal number: signed -32768..32767 or unsigned
 * 0..65535, blanks around it allowed. */
PLAPI BOOL WinSetDlgItemShort(HWND hwndDlg, USHORT idItem, USHORT usValue, BOOL fSigned);
/* FALSE, and *psResult unchanged, when the text is no number in range. */
PLAPI BOOL WinQueryDlgItemShort(HWND hwndDlg, USHORT idItem, PSHORT psResult, BOOL fSigned);
PLAPI MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2);
/* Dialog units to pels (fCalcWindowCoords TRUE) or back, in place. */
PLAPI BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, USHORT cwpt, BOOL fCalcWindowCoords);

/* ---- Message boxes -------------------------------------------------------------
 *
 * A modal dialog (window id `idWindow`) with the caption (null: "Error"), the
 * text (lines break at "\n" and where they would be too wide), an icon and the
 * buttons of the style. Returns the MBID_* of the button pressed, or
 * MBID_ERROR when the box cannot be made. Esc answers Cancel where the box
 * has a Cancel button, the only button where it has one, and nothing
 * otherwise. MB_SYSTEMMODAL disables every other window of the process while
 * the box is up; MB_MOVEABLE lets its title bar move it.
 *
 * Only a button answers a box: a WM_QUIT that arrives while it is up (a
 * second Quit, a window manager's close) neither ends nor answers it; the
 * box stays, and the WM_QUIT is posted again after the answer, so that the
 * caller's loop still ends. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_ICONHAND
#define MB_ERROR MB_CRITICAL
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

PLAPI USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PSZ pszText, PSZ pszCaption, USHORT idWindow,
                           USHORT flStyle);

/* ---- Clipboard --------------------------------------------------------------------
 *
 * One clipboard for all processes of the desktop (and, on X, the display's
 * clipboard for text). One thread at a time has it open: WinOpenClipbrd
 * waits up to CLIPBRD_OPEN_TIMEOUT ms for another holder (a holder that died
 * is taken over). Setting and emptying need it open.
 *
 * CF_TEXT with CFI_SELECTOR: ulData is the selector of a segment holding
 * NUL-terminated text (a giveable one from DosAllocSeg); the clipboard takes
 * the segment over, copies the text (at most CLIPBRD_TEXT_MAX bytes, up to
 * its NUL or the segment's end) and frees it. WinQueryClipbrdData gives the
 * selector of a segment of this process holding the text and its NUL; it
 * stays valid until the clipboard is emptied, set or closed. Other formats
 * and forms are refused (FALSE, 0). */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DSPTEXT 3
#define CF_DSPBITMAP 4
#define CF_METAFILE 5
#define CF_DSPMETAFILE 6

#define CFI_OWNERFREE 0x0001
#define CFI_OWNERDISPLAY 0x0002
#define CFI_SELECTOR 0x0100
#define CFI_HANDLE 0x0200
#define CFI_POINTER 0x0400

#define CLIPBRD_OPEN_TIMEOUT 5000L
#define CLIPBRD_TEXT_MAX 65535

PLAPI BOOL WinOpenClipbrd(HAB hab);
PLAPI BOOL WinCloseClipbrd(HAB hab);
PLAPI BOOL WinEmptyClipbrd(HAB hab);
PLAPI BOOL WinSetClipbrdData(HAB hab, ULONG ulData, USHORT fmt, USHORT fsFmtInfo);
/* The data, 0 when the clipboard holds none of the format or is not open. */
PLAPI ULONG WinQueryClipbrdData(HAB hab, USHORT fmt);
/* TRUE when the clipboard holds the format; *pfsFmtInfo gets its CFI_ form. */
PLAPI BOOL WinQueryClipbrdFmtInfo(HAB hab, USHORT fmt, PUSHORT pfsFmtInfo);

/* ---- Help -------------------------------------------------------------------------
 *
 * A small help layer: panels of plain text from a help file, shown in a help
 * window. The file is the one HELPINIT names, found as given, else beside
 * the running program. Its form, line by line:
 *
 *   :panel <id> <title>     starts panel <id> (decimal); the text follows
 *   # ...                   a comment (outside the text of a panel too)
 *   anything else           a line of the panel's text (blank lines kept)
 *
 * The help table (a resource, or pointed to) ties frame window ids to a help
 * subtable (item id -> panel) and an extended help panel. With the help
 * instance associated with a frame: F1 shows the panel of the menu item
 * selected in menu mode, else the frame's extended help; the frame's
 * SC_HELPEXTENDED, SC_HELPKEYS (the panel the client answers to
 * HM_QUERY_KEYS_HELP) and SC_HELPINDEX (all panels by title) come here too.
 * A panel id the file lacks is reported to the associated frame's client as
 * HM_ERROR with HMERR_NO_SUCH_PANEL.
 *
 * A panel's text may name things that only the program knows when the panel
 * is shown (a key the user set, say) by symbols: "&" NAME "." with NAME of
 * lower-case letters, digits and "_". Each is asked of the frame's client
 * as HM_QUERY_SYMBOL when the panel is shown and replaced by its answer;
 * one the client does not answer stays as written. */
#define HM_DISMISS_WINDOW 0x0221
#define HM_DISPLAY_HELP 0x0222 /* mp1 = panel id (0: help for help) */
#define HM_EXT_HELP 0x0223
#define HM_KEYS_HELP 0x0224
#define HM_HELP_INDEX 0x0225
#define HM_SET_ACTIVE_WINDOW 0x0226     /* mp1 = the frame whose help is asked for */
#define HM_LOAD_HELP_TABLE 0x0227       /* mp1 = MPFROMSHORT(id), mp2 = module */
#define HM_SET_HELP_WINDOW_TITLE 0x0228 /* mp1 = title */
#define HM_QUERY_DISPLAYED_PANEL 0x0229 /* the panel shown now, 0 when none */
#define HM_ERROR 0x022E                 /* to the client: mp1 = HMERR_* */
#define HM_QUERY_KEYS_HELP 0x0230       /* to the client: answer the keys help panel */
/* layer: to the client, mp1 = the symbol's name, mp2 = a buffer of
 * HM_CCHSYMBOL characters; the client writes the symbol's text there,
 * NUL-terminated, and returns TRUE. */
#define HM_QUERY_SYMBOL 0x0238
#define HM_CCHSYMBOL 64

#define HMERR_NO_FRAME_WND_IN_CHAIN 0x00001001
#define HMERR_INVALID_ASSOC_APP_WND 0x00001002
#define HMERR_NO_SUCH_PANEL 0x00001003
#define HMERR_LOAD_HELP_FILE 0x00001004   /* the help file cannot be read */
#define HMERR_HELP_FILE_FORMAT 0x00001005 /* a line of the file is malformed */
#define HMERR_NO_HELP_TABLE 0x00001006
#define HMERR_NO_MEMORY 0x00002007

typedef struct _HELPINIT {
  ULONG cb;            /* not checked */
  ULONG ulReturnCode;  /* 0, or the HMERR_* of a file that could not be used */
  PSZ pszTutorialName; /* not used */
  PVOID phtHelpTable;  /* MAKEP(0xFFFF, id): help table resource id; else a pointer
                          to HELPTABLEENTRY records ending with idAppWindow 0 */
  HMODULE hmodHelpTableModule;
  HMODULE hmodAccelActionBarModule;
  USHORT idAccelTable;
  USHORT idActionBar;
  PSZ pszHelpWindowTitle;
  USHORT usShowPanelId; /* not used */
  PSZ pszHelpLibraryName;
} HELPINIT, *PHELPINIT;

typedef struct _HELPSUBTABLEENTRY {
  USHORT idItem; /* 0 ends the subtable */
  USHORT idPanel;
} HELPSUBTABLEENTRY, *PHELPSUBTABLEENTRY;

typedef struct _HELPTABLEENTRY {
  USHORT idAppWindow; /* 0 ends the table */
  PHELPSUBTABLEENTRY phstHelpSubTable;
  USHORT idExtPanel;
} HELPTABLEENTRY, *PHELPTABLEENTRY;

/* The help instance (a window), or NULLHANDLE when the help file does not
 * exist (or pHelpInit is null). A file that exists but cannot be used gives
 * the instance with ulReturnCode set. */
PLAPI HWND WinCreateHelpInstance(HAB hab, PHELPINIT pHelpInit);
PLAPI BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
/* Associates the instance with a frame (hwndHelpInstance 0 ends the frame's
 * association). */
PLAPI BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
/* The instance associated with the frame of hwnd (or a frame above it). */
PLAPI HWND WinQueryHelpInstance(HWND hwnd);

/* ---- Pointers and icons from resources --------------------------------------------- */
/* Pointer or icon `idPointer` of module hmod (0: the program); NULLHANDLE
 * when it does not exist. The caller destroys it with WinDestroyPointer. */
PLAPI HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, USHORT idPointer);

PL_EXTERN_C_END

#endif
