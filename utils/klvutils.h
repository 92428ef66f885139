/* KLVUTILS: the utility library's exports.
 *
 * The list window, key names and virtual keys, string tests and trimming,
 * text width, unique file names, file comparison, screen bitmaps and bitmap
 * files, menu item states, and the ready-made confirmation functions
 * UTL_OKAYEXIT and UTL_FAILCASE (found by name when a case names KLVUTILS as
 * its confirmation library).
 *
 * Every export is a plain C function under its own name. A null pointer or
 * a buffer size of 0 gives the function's failure result, never a crash. */
#ifndef KLVUTILS_H
#define KLVUTILS_H

#include "pl_types.h"

/* Exported from libKLVUTILS.so (built with hidden visibility by default). */
#define KLVAPI __attribute__((visibility("default")))

PL_EXTERN_C_BEGIN

/* Size of the system's file-name buffers: UTL_UNIQUEFILENAME never makes a
 * name longer than this, NUL included. */
#define UTL_CCHFILENAME 256

/* Buffers of the key-name exports, NUL included. */
#define UTL_CCHVIRTUALKEY 10 /* 9 characters, padded with blanks */
#define UTL_CCHKEYFLAGS 94   /* all twelve flag names: 93 characters */

/* First string id of the key names: the name of scan code s is 300 + s. */
#define UTL_IDS_KEYNAME 300

/* Module handle of KLVUTILS (for its resources), 0 when it cannot be found. */
KLVAPI HMODULE UTL_GETMODHANDLE(void);

/* Key names and virtual keys. UTL_GETKEYNAME copies the name of the scan
 * code (low byte) from the library's string table: at most cbBuf - 1
 * characters and a NUL; it returns the length, or 0 with an empty buffer
 * when the scan code has no name. */
KLVAPI SHORT UTL_GETKEYNAME(HAB hab, USHORT usScan, SHORT cbBuf, PSZ pszBuf);
KLVAPI PSZ UTL_VIRTUALKEY(USHORT usVk, PSZ pszBuf);
KLVAPI PSZ UTL_KEYFLAGS(USHORT fsFlags, PSZ pszBuf);
KLVAPI UCHAR UTL_SCANCODEFROMCHAR(USHORT usChar);

/* Strings. */
KLVAPI PSZ UTL_REMOVETRAILINGBLANKS(PSZ psz);
KLVAPI USHORT UTL_BLANKSTRING(PSZ psz);

/* Files. UTL_UNIQUEFILENAME appends a lower-case hexadecimal counter, "."
 * and the extension to the prefix in the buffer and creates that file
 * empty; it returns the buffer, or null when no file could be made or the
 * name would not fit in UTL_CCHFILENAME bytes. UTL_COMPAREFILES gives 1
 * when both files could be read and are identical, 0 otherwise. */
KLVAPI PSZ UTL_UNIQUEFILENAME(PSZ pszPrefix, PSZ pszExt);
KLVAPI USHORT UTL_COMPAREFILES(PSZ pszFile1, PSZ pszFile2);

/* Screen bitmaps. A capture returns a new bitmap that belongs to the
 * caller, or 0: the rectangle (screen coordinates, origin bottom left,
 * right and top exclusive) is empty or null, the bitmap cannot be made or
 * the screen cannot be read. Monochrome is one bit per pel with the screen's
 * light pels stored as 0 (the picture inverted); colour is the display's
 * first format, 24 bits per pel here.
 *
 * UTL_SAVEBITMAPTOFILE writes the bitmap file (26-byte header, colour table,
 * scan lines bottom first, each padded to 32 bits) and returns 0 when it is
 * complete on disk, 1 otherwise. The file is written under a temporary name
 * in the same directory ("~<pid>_<n>.TMP") and renamed when complete, so the
 * name never holds a partial file. On any failure no file of that name is
 * left (an older one is removed), except for a bitmap that cannot be read at
 * all (a bad handle, not one plane, still selected into a presentation
 * space), which touches no file. The bitmap stays the caller's.
 *
 * UTL_COMPAREBITMAPFILES is UTL_COMPAREFILES; UTL_COMPAREBITMAPS reports any
 * two bitmaps as equal (1) without looking at them. */
KLVAPI HBITMAP UTL_GETSCREENBITMAP(HAB hab, BOOL fMono);
KLVAPI HBITMAP UTL_GETPARTIALSCREENBITMAP(HAB hab, PRECTL prcl, BOOL fMono);
KLVAPI USHORT UTL_SAVEBITMAPTOFILE(HAB hab, HBITMAP hbm, PSZ pszFile);
KLVAPI USHORT UTL_COMPAREBITMAPFILES(PSZ pszFile1, PSZ pszFile2);
KLVAPI USHORT UTL_COMPAREBITMAPS(HBITMAP hbm1, HBITMAP hbm2);

/* Text width. UTL_TEXTSTRINGSIZE stores the width of the first cch
 * characters, in the presentation space's units (pels), and returns TRUE;
 * FALSE, with a width of 0, when the presentation space cannot measure them
 * (a bad handle, null text); FALSE without writing for a null pcx. */
KLVAPI BOOL UTL_TEXTSTRINGSIZE(HPS hps, LONG cch, PCH pch, PSHORT pcx);

/* Menus: MM_SETITEMATTR on the item (submenus searched too); the menu's
 * answer, FALSE when no item has that id. */
KLVAPI BOOL UTL_ENABLEMENUITEM(HWND hwndMenu, USHORT usId, BOOL fEnable);
KLVAPI BOOL UTL_CHECKMENUITEM(HWND hwndMenu, USHORT usId, BOOL fCheck);

/* ---- The list window --------------------------------------------------
 *
 * A standard frame (title bar, sizing border, minimize button, icon) whose
 * client is a list box; every LST_ call takes the list box's handle, the
 * one LST_CREATE returns. Each item carries a tag data value and each list
 * window one list data value (the list box's window word 0), both
 * pointer-sized here so that they can hold record pointers, and both the
 * caller's.
 *
 * The wrappers give the list box's own answers (LIT_NONE, LIT_ERROR,
 * LIT_MEMERROR, FALSE, counts) unchanged. A handle that names no window
 * gives LIT_ERROR (insert, delete, find), LIT_NONE (selection queries),
 * 0 (size, text length, tag data, list data) or FALSE, and never reads as
 * item 0.
 *
 * A multiple-selection list window (fMultipleSel TRUE) has the list box
 * styles LS_MULTIPLESEL and LS_EXTENDEDSEL: a click selects the item alone,
 * Ctrl+click toggles one, Shift+click selects from the last item clicked;
 * the space bar toggles the item the keyboard is on.
 *
 * To the parent given to LST_CREATE the list window sends, after the
 * frame's own handling: LSTN_SELECT when the user selects an item or the
 * list gets the focus, mp1 = MPFROMSHORT(first selected index or
 * LIT_NONE), mp2 = 0; LSTN_ENTER on Enter or a double click on an item,
 * both parameters 0.
 *
 * LST_COPYLISTTOCLIPBOARD puts every item's text and a line feed (0x0A)
 * after each, then a NUL, on the clipboard as CF_TEXT in one 65,536-byte
 * segment; an empty list leaves the clipboard alone (TRUE). Items longer
 * than LST_CCHCLIPITEM characters are cut to that many; when the text would
 * not fit in the segment the list is cut at a whole line: the first item
 * that does not fit with its line feed and the NUL, and every item after
 * it, are left out. FALSE when the segment cannot be had or the clipboard
 * cannot be opened or does not take the text (it is then left as it was).
 *
 * LST_WNDPROC is a procedure for a list window's list box that nothing
 * installs: a program may put it on a list box made by LST_CREATE with
 * WinSubclassWindow. It hands every message to the standard list box
 * procedure; while the list window's frame is minimized it paints the
 * library's pointer LST_IDPOINTER at (0, 0) instead and hides the list
 * box's frontmost child, which it shows again once the frame is not. */
typedef uintptr_t LSTDATA;

#define LSTN_SELECT 0x1064 /* WM_USER + 0x64 */
#define LSTN_ENTER 0x1065  /* WM_USER + 0x65 */
#define LST_CCHCLIPITEM 255
#define LST_CBCLIPTEXT 65536
#define LST_IDPOINTER 777

KLVAPI HWND LST_CREATE(HWND hwndParent, PSZ pszTitle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                       USHORT idResources, BOOL fMultipleSel);
KLVAPI BOOL LST_DESTROY(HWND hwndList);
KLVAPI SHORT LST_INSERT(HWND hwndList, SHORT sIndex, PSZ pszText);
KLVAPI SHORT LST_DELETE(HWND hwndList, SHORT sIndex);
KLVAPI SHORT LST_FIND(HWND hwndList, SHORT sStart, PSZ pszText);
KLVAPI SHORT LST_FINDTEXT(HWND hwndList, SHORT sIndex, SHORT cbBuf, PSZ pszBuf);
KLVAPI SHORT LST_SIZE(HWND hwndList);
KLVAPI BOOL LST_SETTAGDATA(HWND hwndList, SHORT sIndex, LSTDATA value);
KLVAPI LSTDATA LST_GETTAGDATA(HWND hwndList, SHORT sIndex);
KLVAPI BOOL LST_SETLISTDATA(HWND hwndList, LSTDATA value);
KLVAPI LSTDATA LST_GETLISTDATA(HWND hwndList);
KLVAPI SHORT LST_GETSELECTION(HWND hwndList, SHORT sAfter);
KLVAPI SHORT LST_GETITEMSELECTED(HWND hwndList, SHORT cbBuf, PSZ pszBuf);
KLVAPI MRESULT LST_WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
KLVAPI MRESULT LST_FRAMEWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
KLVAPI BOOL LST_SELECTITEM(HWND hwndList, SHORT sIndex, BOOL fSelect);
KLVAPI BOOL LST_COPYLISTTOCLIPBOARD(HWND hwndList);
KLVAPI BOOL LST_SETTEXT(HWND hwndList, SHORT sIndex, PSZ pszText);

/* Windows. UTL_FINDCHILDWINDOW gives the first child of hwndParent (front
 * to back) whose text, cut to UTL_CCHTITLE - 1 characters, begins with the
 * prefix (case-sensitive); 0 when none does or the prefix is null. On
 * HWND_DESKTOP it sees the top-level windows of every process of the
 * desktop. */
#define UTL_CCHTITLE 81
KLVAPI HWND UTL_FINDCHILDWINDOW(HWND hwndParent, PSZ pszPrefix);

/* Ready-made confirmations: pass (1) and fail (0). */
KLVAPI USHORT UTL_OKAYEXIT(void);
KLVAPI USHORT UTL_FAILCASE(void);

PL_EXTERN_C_END

#endif
