/* KLVUTILS: the utility library's exports.
 *
 * Key names and virtual keys, string tests and trimming, text width, unique
 * file names, file comparison, screen bitmaps and bitmap files, and the
 * ready-made confirmation functions UTL_OKAYEXIT and UTL_FAILCASE (found by
 * name when a case names KLVUTILS as its confirmation library).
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
