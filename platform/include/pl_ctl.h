/* The standard controls: list box, entry field, buttons, static controls,
 * combo box and scroll bar. Their messages, notification codes, dialog codes
 * and the presentation parameter calls.
 *
 * Classes and style flags are in pl_ctl_consts.h. Every control tells its
 * owner what the user did with WM_CONTROL: mp1 = MPFROM2SHORT(id, code),
 * mp2 = the control's handle (list box, button, entry field, combo box) or
 * as noted. Push buttons send WM_COMMAND instead.
 *
 * Values fixed by the system's own texts: LIT_END, LIT_FIRST, LIT_NONE (-1),
 * LIT_SORTASCENDING (-2), LIT_SORTDESCENDING (-3), LSS_CASESENSITIVE (4),
 * LN_SELECT (1), LN_SETFOCUS (2), LN_ENTER (5), BN_CLICKED (1),
 * CBN_EFCHANGE (1) and the PP_*COLORINDEX ids. Every other number here is
 * this layer's own choice. Messages to the controls lie in 0x0100..0x01FF
 * (the range the window manager keeps for the control classes); the scroll
 * messages to a scroll bar's owner and the dialog support messages lie in
 * the range kept for the standard controls' system messages. */
#ifndef PL_CTL_H
#define PL_CTL_H

#include "pl_types.h"
#include "pl_win.h"
#include "pl_gpi.h"
#include "pl_ctl_consts.h"

PL_EXTERN_C_BEGIN

/* ---- messages every control understands (layer) ------------------------
 * WM_MATCHMNEMONIC: mp1 = a character; TRUE when the control's text marks
 * it as its mnemonic ("~c", either case).
 * WM_QUERYDLGCODE (pl_win.h): the control's DLGC_* bits, so that a dialog
 * knows how to move the focus and which button is the default.
 * WM_VSCROLL / WM_HSCROLL: from a scroll bar to its owner, mp1 = the scroll
 * bar's id (low word), mp2 = MPFROM2SHORT(position, SB_* command). */
#define WM_VSCROLL 0x0060
#define WM_HSCROLL 0x0061
#define WM_MATCHMNEMONIC 0x0062

/* Dialog codes (WM_QUERYDLGCODE answers; layer). */
#define DLGC_ENTRYFIELD 0x0001
#define DLGC_BUTTON 0x0002 /* any button */
#define DLGC_RADIOBUTTON 0x0004
#define DLGC_STATIC 0x0008  /* never takes the focus */
#define DLGC_DEFAULT 0x0010 /* a push button that is the default now */
#define DLGC_PUSHBUTTON 0x0020
#define DLGC_CHECKBOX 0x0040
#define DLGC_SCROLLBAR 0x0080
#define DLGC_LISTBOX 0x0100
#define DLGC_COMBOBOX 0x0200
#define DLGC_TABONCLICK 0x0400 /* a click moves the focus on to the next tab stop */

/* Sources of WM_COMMAND (mp2 low word; high word TRUE when by the pointer). */
#ifndef CMDSRC_PUSHBUTTON
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0
#endif

/* ---- presentation parameters --------------------------------------------
 * Sets a presentation parameter of a window (ids in pl_gpi.h: colours as a
 * 4-byte RGB or index, the font as "<points>.<face>" with its NUL) and sends
 * the window WM_PRESPARAMCHANGED, mp1 = the id, so that it draws anew.
 * FALSE for a bad handle, a null value with cb > 0, or cb > 256. */
PLAPI BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
/* Looks for parameter id1, then id2 (0: none), in the window and, unless
 * QPF_NOINHERIT, its ancestors; copies up to cbBuf bytes of the first found
 * and stores its id in *pulId (may be null). Returns the number of bytes
 * copied, 0 when none was found. QPF_ID1COLORINDEX / QPF_ID2COLORINDEX: that
 * id is a colour index parameter whose value is given back as RGB. */
#define QPF_NOINHERIT 0x0001
#define QPF_ID1COLORINDEX 0x0002
#define QPF_ID2COLORINDEX 0x0004
PLAPI ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                              ULONG fs);

/* ---- buttons ------------------------------------------------------------ */
#define BM_CLICK 0x0120           /* mp1 TRUE: as if the user clicked (press and release) */
#define BM_QUERYCHECKINDEX 0x0121 /* radio buttons: index of the checked one in the group, -1 */
#define BM_QUERYHILITE 0x0122     /* TRUE while shown pressed */
#define BM_SETHILITE 0x0123       /* mp1 TRUE/FALSE; returns the old state */
#define BM_QUERYCHECK 0x0124      /* 0 unchecked, 1 checked, 2 indeterminate */
#define BM_SETCHECK 0x0125        /* mp1 0/1/2; returns the old state */
#define BM_SETDEFAULT 0x0126      /* mp1 TRUE: draw as the default push button */

/* Notifications (WM_CONTROL, mp2 = the button). */
#define BN_CLICKED 1
#define BN_DBLCLICKED 2

/* ---- entry fields --------------------------------------------------------
 * The default text limit is ENTRYFIELD_DEFLIMIT characters. The limit holds
 * what the user types; a text set by the program (WinSetWindowText) is kept
 * whole even when it is longer, so that nothing given is lost. */
#define ENTRYFIELD_DEFLIMIT 32
#define EM_QUERYCHANGED 0x0140   /* TRUE when the text changed since the last query */
#define EM_QUERYSEL 0x0141       /* MRFROM2SHORT(first, last): selection [first, last) */
#define EM_SETSEL 0x0142         /* mp1 = MPFROM2SHORT(first, last); the cursor goes to last */
#define EM_SETTEXTLIMIT 0x0143   /* mp1 = limit (1..32767); TRUE */
#define EM_CLEAR 0x0144          /* deletes the selection */
#define EM_QUERYFIRSTCHAR 0x0145 /* index of the first character shown */
#define EM_SETFIRSTCHAR 0x0146
#define EM_QUERYREADONLY 0x0147
#define EM_SETREADONLY 0x0148   /* mp1 TRUE/FALSE; returns the old state */
#define EM_SETINSERTMODE 0x0149 /* mp1 TRUE insert, FALSE overwrite; returns the old mode */
#define EM_QUERYTEXTLIMIT 0x014A

/* Notifications (WM_CONTROL, mp2 = the entry field). */
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004 /* the text changed, by the user or the program */
#define EN_SCROLL 0x0008
#define EN_OVERFLOW 0x0020 /* a key was refused: the limit is reached */

/* ---- list boxes ----------------------------------------------------------
 * Items are numbered from 0. Each item has a text and a pointer-sized
 * handle (0 when inserted). Texts up to LIST_MAXTEXT characters are kept
 * whole; longer ones are cut there. */
#define LIST_MAXTEXT 1023
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
#define LIT_FIRST (-1)
#define LIT_NONE (-1)
#define LIT_MEMERROR (-2)
#define LIT_ERROR (-3)

#define LM_QUERYITEMCOUNT 0x0160 /* the number of items */
#define LM_INSERTITEM 0x0161     /* mp1 = index or LIT_*, mp2 = text; the index, LIT_ERROR, LIT_MEMERROR */
#define LM_SETTOPINDEX 0x0162    /* mp1 = index to show at the top */
#define LM_DELETEITEM 0x0163     /* mp1 = index; the number of items left, LIT_ERROR */
#define LM_SELECTITEM 0x0164     /* mp1 = index (LIT_NONE: deselect all), mp2 = TRUE/FALSE */
/* LM_QUERYSELECTION: mp1 = LIT_FIRST or an index; the next selected item behind it, LIT_NONE */
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166         /* mp1 = index, mp2 = text; TRUE */
#define LM_QUERYITEMTEXTLENGTH 0x0167 /* mp1 = index; LIT_ERROR */
#define LM_QUERYITEMTEXT 0x0168       /* mp1 = MPFROM2SHORT(index, buffer size), mp2 = buffer; chars copied */
#define LM_SETITEMHANDLE 0x0169       /* mp1 = index, mp2 = handle; TRUE */
#define LM_QUERYITEMHANDLE 0x016A     /* mp1 = index; the handle, 0 for a bad index */
/* LM_SEARCHSTRING: mp1 = MPFROM2SHORT(LSS_*, start), mp2 = text; index, LIT_NONE, LIT_ERROR */
#define LM_SEARCHSTRING 0x016B
#define LM_SETITEMHEIGHT 0x016C /* mp1 = pels (1..255); TRUE */
#define LM_QUERYTOPINDEX 0x016D /* the index shown at the top, LIT_NONE when empty */
#define LM_DELETEALL 0x016E     /* TRUE */
#define LM_QUERYITEMHEIGHT 0x016F

/* LM_SEARCHSTRING: without LSS_SUBSTRING or LSS_PREFIX the whole text must
 * match; without LSS_CASESENSITIVE case is ignored. The search starts behind
 * `start` (LIT_FIRST: at item 0) and wraps round once. */
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004

/* Notifications (WM_CONTROL, mp2 = the list box). */
#define LN_SELECT 1 /* the selection changed by the user or LM_SELECTITEM */
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5 /* Enter, or a double click on an item */

/* ---- combo boxes ----------------------------------------------------------
 * A combo box takes the list box messages (for its list) and the entry field
 * messages (for its entry field); its window text is the entry field's. Its
 * children: the entry field (CBID_EDIT) and the list (CBID_LIST). */
#define CBID_LIST 0x029A
#define CBID_EDIT 0x029B
#define CBM_SHOWLIST 0x0170 /* mp1 TRUE/FALSE: drop the list down or put it away */
#define CBM_ISLISTSHOWING 0x0171
#define CBM_HILITE 0x0172

/* Notifications (WM_CONTROL, mp2 = the combo box). */
#define CBN_EFCHANGE 1 /* the entry field's text changed */
#define CBN_EFSCROLL 2
#define CBN_MEMERROR 3
#define CBN_LBSELECT 4 /* an item of the list was selected */
#define CBN_LBSCROLL 5
#define CBN_SHOWLIST 6 /* the list was dropped down */
#define CBN_ENTER 7    /* Enter or a double click in the list */

/* ---- scroll bars (styles SBS_* in pl_ctl_consts.h) ------------------------- */
#define SBM_SETSCROLLBAR 0x01A0 /* mp1 = position, mp2 = MPFROM2SHORT(first, last); TRUE */
#define SBM_SETPOS 0x01A1       /* mp1 = position (kept within the range); TRUE */
#define SBM_QUERYPOS 0x01A2
#define SBM_QUERYRANGE 0x01A3   /* MRFROM2SHORT(first, last) */
#define SBM_SETTHUMBSIZE 0x01A4 /* mp1 = MPFROM2SHORT(visible, total) */

/* Commands (high word of mp2 of WM_VSCROLL / WM_HSCROLL). */
#define SB_LINEUP 1
#define SB_LINELEFT 1
#define SB_LINEDOWN 2
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGELEFT 3
#define SB_PAGEDOWN 4
#define SB_PAGERIGHT 4
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

/* ---- static controls ------------------------------------------------------ */
#define SM_SETHANDLE 0x0100 /* SS_ICON / SS_SYSICON: mp1 = HPOINTER; returns the old one */
#define SM_QUERYHANDLE 0x0101

PL_EXTERN_C_END

#endif
