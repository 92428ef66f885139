/* Graphics: device contexts, presentation spaces, drawing, fonts, bitmaps,
 * bit-block transfer and pointers.
 *
 * Coordinates are pels with the origin at the bottom left, y upwards. A
 * presentation space (HPS) draws on a 32-bit pixel surface: a bitmap
 * selected into a memory presentation space, a window (WinGetPS,
 * WinBeginPaint) or, read-only, the screen (WinGetScreenPS).
 *
 * Results: functions returning BOOL give FALSE for a bad handle, a null
 * pointer or a bad argument; functions returning LONG give GPI_ERROR (0) or,
 * where 0 is a valid answer, GPI_ALTERROR (-1); handle-returning functions
 * give NULLHANDLE. No call crashes on bad input.
 *
 * Values the system's own texts fix (ROP_SRCCOPY 0xCC, ROP_NOTSRCCOPY 0x33,
 * PU_PELS | GPIT_MICRO | GPIA_ASSOC = 0x5008, the colour indices -1 black,
 * 2 red, 4 green, 6 yellow, 15 pale grey, the PP_*COLORINDEX ids 2, 4, 6, 8)
 * are kept; every other value is this layer's own choice. */
#ifndef PL_GPI_H
#define PL_GPI_H

#include "pl_types.h"

PL_EXTERN_C_BEGIN

typedef LONG COLOR;
typedef PCH PSTR8;

/* ---- general results ------------------------------------------------- */
#define GPI_ERROR 0L
#define GPI_OK 1L
#define GPI_ALTERROR (-1L)

/* ---- device contexts ------------------------------------------------- */
#define OD_MEMORY 8L /* the only device type the layer opens */
#define DEV_ERROR 0L
#define DEV_OK 1L

typedef PSZ* PDEVOPENDATA;

/* Opens a memory device context; `token` must be "*" or null; `count`,
 * `data` and `compatible` are accepted and ignored. NULLHANDLE for any other
 * type. */
PLAPI HDC DevOpenDC(HAB hab, LONG type, PSZ token, LONG count, PDEVOPENDATA data, HDC compatible);
/* DEV_OK, or DEV_ERROR for a bad handle or while a presentation space is
 * still associated with the device context (destroy it first). */
PLAPI LONG DevCloseDC(HDC hdc);

/* ---- presentation spaces --------------------------------------------- */
#define PU_ARBITRARY 0x0004L /* page units: both mean pels here */
#define PU_PELS 0x0008L
#define GPIT_NORMAL 0x0000L
#define GPIT_MICRO 0x1000L
#define GPIA_NOASSOC 0x0000L
#define GPIA_ASSOC 0x4000L

/* Creates a presentation space, associated with `hdc` when GPIA_ASSOC is
 * given (a device context takes one presentation space at a time). Only
 * pel units are supported; the page size is ignored. */
PLAPI HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL page, ULONG options);
/* Destroys a presentation space from GpiCreatePS; a bitmap selected into it
 * is deselected, not deleted. FALSE for presentation spaces of windows and
 * of the screen (those go back with WinReleasePS / WinEndPaint). */
PLAPI BOOL GpiDestroyPS(HPS hps);

/* ---- colours ---------------------------------------------------------- */
/* Indices of the default logical colour table, and the special values. */
#define CLR_ERROR (-255L)
#define CLR_FALSE (-5L)   /* all bits 0 */
#define CLR_TRUE (-4L)    /* all bits 1 */
#define CLR_DEFAULT (-3L) /* the default foreground: neutral */
#define CLR_WHITE (-2L)
#define CLR_BLACK (-1L)
#define CLR_BACKGROUND 0L /* white */
#define CLR_BLUE 1L
#define CLR_RED 2L
#define CLR_PINK 3L
#define CLR_GREEN 4L
#define CLR_CYAN 5L
#define CLR_YELLOW 6L
#define CLR_NEUTRAL 7L /* black */
#define CLR_DARKGRAY 8L
#define CLR_DARKBLUE 9L
#define CLR_DARKRED 10L
#define CLR_DARKPINK 11L
#define CLR_DARKGREEN 12L
#define CLR_DARKCYAN 13L
#define CLR_BROWN 14L
#define CLR_PALEGRAY 15L

/* RGB values are 0x00RRGGBB. */
#define RGB_BLACK 0x00000000L
#define RGB_BLUE 0x000000FFL
#define RGB_GREEN 0x0000FF00L
#define RGB_CYAN 0x0000FFFFL
#define RGB_RED 0x00FF0000L
#define RGB_PINK 0x00FF00FFL
#define RGB_YELLOW 0x00FFFF00L
#define RGB_WHITE 0x00FFFFFFL

/* GpiCreateLogColorTable: LCOL_RESET restores the default table and index
 * mode first; LCOLF_INDRGB takes (index, rgb) pairs, LCOLF_CONSECRGB rgb
 * values for indices from `start`, LCOLF_RGB switches the presentation space
 * to RGB mode (every colour argument is then 0x00RRGGBB; the negative special
 * values keep their meaning). */
#define LCOL_RESET 0x0001L
#define LCOLF_DEFAULT 0L
#define LCOLF_INDRGB 1L
#define LCOLF_CONSECRGB 2L
#define LCOLF_RGB 3L

PLAPI BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, PLONG table);
/* RGB of a colour in the presentation space's current mode, or GPI_ALTERROR. */
PLAPI LONG GpiQueryRGBColor(HPS hps, ULONG options, LONG color);

/* Foreground colour: lines, boxes, text, pels, the pattern of a blit. */
PLAPI BOOL GpiSetColor(HPS hps, LONG color);
PLAPI LONG GpiQueryColor(HPS hps); /* CLR_ERROR on a bad handle */
/* Background colour: behind text when the background mix overpaints, and
 * GpiErase. */
PLAPI BOOL GpiSetBackColor(HPS hps, LONG color);
PLAPI LONG GpiQueryBackColor(HPS hps);

/* Foreground mixes: how a drawn pel meets the pel beneath. */
#define FM_ERROR (-1L)
#define FM_DEFAULT 0L /* = FM_OVERPAINT */
#define FM_OR 1L
#define FM_OVERPAINT 2L
#define FM_XOR 4L
#define FM_LEAVEALONE 5L
#define FM_AND 6L
#define FM_INVERT 7L /* inverts the pel beneath, whatever the colour */
/* Background mixes (text cells). */
#define BM_ERROR (-1L)
#define BM_DEFAULT 0L /* = BM_LEAVEALONE */
#define BM_OVERPAINT 2L
#define BM_LEAVEALONE 5L

PLAPI BOOL GpiSetMix(HPS hps, LONG mix);
PLAPI LONG GpiQueryMix(HPS hps);
PLAPI BOOL GpiSetBackMix(HPS hps, LONG mix);
PLAPI LONG GpiQueryBackMix(HPS hps);

/* ---- drawing ---------------------------------------------------------- */
PLAPI BOOL GpiMove(HPS hps, PPOINTL ptl);
PLAPI BOOL GpiSetCurrentPosition(HPS hps, PPOINTL ptl);
PLAPI BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL ptl);
/* A line from the current position to `ptl`, both end pels drawn; `ptl`
 * becomes the current position. GPI_OK or GPI_ERROR. */
PLAPI LONG GpiLine(HPS hps, PPOINTL ptl);

#define DRO_FILL 1L
#define DRO_OUTLINE 2L
#define DRO_OUTLINEFILL 3L
/* A box with corners at the current position and `corner`, both corners
 * inside the box (a box from (0,0) to (9,9) covers 10 x 10 pels). The
 * corner rounding arguments are accepted and ignored (square corners). The
 * current position is unchanged. GPI_OK or GPI_ERROR. */
PLAPI LONG GpiBox(HPS hps, LONG control, PPOINTL corner, LONG hRound, LONG vRound);

PLAPI LONG GpiSetPel(HPS hps, PPOINTL ptl); /* GPI_OK or GPI_ERROR */
/* The colour of a pel in the presentation space's colour mode (index mode:
 * the index of the nearest colour of the logical table); CLR_ERROR for a
 * bad handle or a pel outside the surface. */
PLAPI LONG GpiQueryPel(HPS hps, PPOINTL ptl);
/* Fills the whole surface with the background colour. */
PLAPI BOOL GpiErase(HPS hps);

/* ---- text and fonts --------------------------------------------------- */
/* Characters are single bytes in ISO 8859-1. The reference point of a
 * string is the left end of its base line. */
PLAPI LONG GpiCharStringAt(HPS hps, PPOINTL ptl, LONG count, PCH text);
/* At the current position, which moves to the end of the string. */
PLAPI LONG GpiCharString(HPS hps, LONG count, PCH text);

#define FACESIZE 32
#define FM_TYPE_FIXED 0x0001 /* fsType: every character has the same width */

/* Font metrics, in pels. 208 bytes, as the callers allocate them. */
typedef struct _FONTMETRICS {
  CHAR szFamilyname[FACESIZE]; /* the typeface found, e.g. "DejaVu Sans" */
  CHAR szFacename[FACESIZE];   /* the face as named, e.g. "System Monospaced" */
  LONG lEmHeight;              /* pixel size of the em */
  LONG lXHeight;
  LONG lMaxAscender;  /* above the base line */
  LONG lMaxDescender; /* below the base line, positive */
  LONG lLowerCaseAscent;
  LONG lLowerCaseDescent;
  LONG lInternalLeading; /* lMaxBaselineExt - lEmHeight */
  LONG lExternalLeading; /* recommended extra space between lines */
  LONG lAveCharWidth;
  LONG lMaxCharInc;
  LONG lEmInc;
  LONG lMaxBaselineExt; /* lMaxAscender + lMaxDescender: one line */
  SHORT sXDeviceRes;    /* 96 */
  SHORT sYDeviceRes;    /* 96 */
  SHORT sFirstChar;
  SHORT sLastChar;
  SHORT sDefaultChar;
  SHORT sBreakChar;
  SHORT sNominalPointSize; /* decipoints */
  USHORT usWeightClass;    /* 1 (thin) to 9 (black), 5 normal, 7 bold */
  USHORT fsType;           /* FM_TYPE_* */
  USHORT usCodePage;       /* 819: ISO 8859-1 */
  LONG lUnderscoreSize;
  LONG lUnderscorePosition; /* below the base line, positive */
  LONG lStrikeoutSize;
  LONG lStrikeoutPosition; /* above the base line */
  BYTE abReserved[60];
} FONTMETRICS, *PFONTMETRICS;

/* Selects the font that `name` gives in the form of the PP_FONTNAMESIZE
 * presentation parameter, "<points>.<face>" with optional ".Bold" and
 * ".Italic", e.g. "10.System Monospaced"; null selects the system font,
 * "10.System Proportional". FALSE (the font unchanged) for a bad handle or a
 * malformed name. Fonts are rendered at 96 pels per inch without
 * anti-aliasing. */
PLAPI BOOL GpiSetFontNameSize(HPS hps, PCSZ name);

/* Copies min(cb, sizeof(FONTMETRICS)) bytes of the current font's metrics. */
PLAPI BOOL GpiQueryFontMetrics(HPS hps, LONG cb, PFONTMETRICS metrics);

#define TXTBOX_TOPLEFT 0
#define TXTBOX_BOTTOMLEFT 1
#define TXTBOX_TOPRIGHT 2
#define TXTBOX_BOTTOMRIGHT 3
#define TXTBOX_CONCAT 4 /* where the next string would start */
#define TXTBOX_COUNT 5
/* The box of a string drawn at (0, 0): up to `count` points by the TXTBOX_*
 * indices. */
PLAPI BOOL GpiQueryTextBox(HPS hps, LONG cch, PCH text, LONG count, PPOINTL points);

/* ---- bitmaps ---------------------------------------------------------- */
typedef struct _RGB {
  BYTE bBlue;
  BYTE bGreen;
  BYTE bRed;
} RGB, *PRGB;

/* The 12-byte information header of a bitmap. */
typedef struct _BITMAPINFOHEADER {
  ULONG cbFix; /* 12 */
  USHORT cx;
  USHORT cy;
  USHORT cPlanes;
  USHORT cBitCount;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER;

/* The header followed by the colour table (2^cBitCount entries for 1 bit
 * per pel; none for 24). */
typedef struct _BITMAPINFO {
  ULONG cbFix;
  USHORT cx;
  USHORT cy;
  USHORT cPlanes;
  USHORT cBitCount;
  RGB argbColor[1];
} BITMAPINFO, *PBITMAPINFO;

/* The 26-byte start of a bitmap file: "BM", file size, hot spot, offset of
 * the bits, then the information header. Packed: it is a file layout. */
#define BFT_BMAP 0x4D42
typedef struct __attribute__((packed)) _BITMAPFILEHEADER {
  USHORT usType;
  ULONG cbSize;
  SHORT xHotspot;
  SHORT yHotspot;
  ULONG offBits;
  BITMAPINFOHEADER bmp;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER;

#define CBM_INIT 0x0004L /* GpiCreateBitmap: initialise from the given bits */
#define HBM_ERROR ((HBITMAP)0xFFFFFFFFu)

/* Bitmaps have one plane and 1 or 24 bits per pel, 1 to 16384 pels each
 * way. A new bitmap is all zero (black) unless CBM_INIT gives its bits (in
 * the layout of GpiSetBitmapBits, `info` describing them). `hps` may be
 * NULLHANDLE. */
PLAPI HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER header, ULONG options, PBYTE init, PBITMAPINFO info);
/* Selects `hbm` into a memory presentation space (NULLHANDLE deselects).
 * Returns the bitmap selected before (NULLHANDLE when none), or HBM_ERROR:
 * bad handles, a presentation space that is not a memory one, a bitmap
 * selected into another presentation space. */
PLAPI HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
/* FALSE while the bitmap is selected into a presentation space. */
PLAPI BOOL GpiDeleteBitmap(HBITMAP hbm);
PLAPI BOOL GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER header);
/* Pairs of (planes, bits per pel) of the bitmaps the display supports,
 * natural format first: (1, 24), (1, 1). Fills up to `count` values. */
PLAPI BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG count, PLONG formats);

/* Scan lines of the bitmap selected into `hps`: `scans` lines from line
 * `start` (line 0 is the bottom row), bottom line first, each row padded to
 * a multiple of 4 bytes, in the format that `info` asks for (cPlanes 1,
 * cBitCount 1 or 24; cbFix at least 12). 24 bits: blue, green, red per pel.
 * 1 bit: the first pel in the top bit; the colour table (2 entries) is
 * written behind the header. cx and cy of `info` are set to the bitmap's.
 * Returns the number of lines copied (fewer when the bitmap ends first), or
 * GPI_ALTERROR: bad handles, no bitmap selected, null pointers, an
 * unsupported format, start < 0, start >= the height, scans < 0. */
PLAPI LONG GpiQueryBitmapBits(HPS hps, LONG start, LONG scans, PBYTE buffer, PBITMAPINFO info);
/* The reverse: sets scan lines from a buffer in the same layout; a 1-bit
 * buffer is read through the colour table of `info`. Same results. */
PLAPI LONG GpiSetBitmapBits(HPS hps, LONG start, LONG scans, PBYTE buffer, PBITMAPINFO info);

/* ---- bit-block transfer ----------------------------------------------- */
/* Raster operations are truth tables over pattern (P = the target's
 * foreground colour), source (S) and destination (D): bit (P*4 + S*2 + D)
 * of the code is the result for those input bits. */
#define ROP_SRCCOPY 0x00CCL
#define ROP_SRCPAINT 0x00EEL
#define ROP_SRCAND 0x0088L
#define ROP_SRCINVERT 0x0066L
#define ROP_SRCERASE 0x0044L
#define ROP_NOTSRCCOPY 0x0033L
#define ROP_NOTSRCERASE 0x0011L
#define ROP_MERGECOPY 0x00C0L
#define ROP_MERGEPAINT 0x00BBL
#define ROP_PATCOPY 0x00F0L
#define ROP_PATPAINT 0x00FBL
#define ROP_PATINVERT 0x005AL
#define ROP_DSTINVERT 0x0055L
#define ROP_ZERO 0x0000L
#define ROP_ONE 0x00FFL

/* Compression when a stretch shrinks: all of them pick the nearest pel. */
#define BBO_OR 0L
#define BBO_AND 1L
#define BBO_IGNORE 2L

/* Copies a rectangle of `source` to `target`. Points (target coordinates
 * for 0 and 1, source coordinates for 2 and 3): [0] target lower left,
 * [1] target upper right (exclusive), [2] source lower left, [3] source
 * upper right (exclusive; only with count 4, stretching to the target).
 * Colour to monochrome: a pel becomes 1 (white) when its luminance
 * (299 R + 587 G + 114 B) / 1000 is at least 128, else 0 (black); monochrome
 * to colour: 0 is black, 1 white. The source is converted to the target's
 * format first, then the raster operation applies. Source pels outside the
 * source surface leave the target unchanged. A screen presentation space is a
 * source only. `source` is ignored by raster operations without S.
 * GPI_OK or GPI_ERROR. */
PLAPI LONG GpiBitBlt(HPS target, HPS source, LONG count, PPOINTL points, LONG rop, ULONG options);

/* ---- the screen ------------------------------------------------------- */
/* A read-only presentation space on the whole screen (pass HWND_DESKTOP):
 * blits from it and GpiQueryPel read the display; drawing on it is refused
 * with the error result. Give it back with WinReleasePS. */
PLAPI HPS WinGetScreenPS(HWND desktop);
/* Gives back a presentation space from WinGetScreenPS or WinGetPS (and
 * presents what was drawn with it); FALSE for any other. */
PLAPI BOOL WinReleasePS(HPS hps);
/* While locked (TRUE), windows of this process are not presented to the
 * display, so a capture sees one consistent screen; unlocking presents what
 * was held back. Locks nest. */
PLAPI BOOL WinLockVisRegions(HWND desktop, BOOL lock);
/* The screen's change counter: it moves on whenever anything on the screen
 * may have been drawn, by any process on an X display (its DAMAGE extension;
 * without it the counter stands still), by this process's windows headless.
 * Only differences count. */
PLAPI ULONG PlQueryScreenChanges(void);
/* Waits until the counter differs from `seen` (TRUE) or `ms` pass on
 * WinGetCurrentTime's clock (FALSE; the virtual clock headless). It
 * dispatches nothing and needs no message loop: other processes go on
 * drawing meanwhile, this thread's windows do not. */
PLAPI BOOL PlWaitScreenChange(ULONG seen, ULONG ms);

/* ---- painting windows ------------------------------------------------- */
/* A window's presentation space draws into the window's top-level, clipped
 * to the window, its ancestors and the siblings in front of it at every
 * level, and to its children when it has WS_CLIPCHILDREN. (0, 0) is the
 * window's lower left corner; the font is the window's PP_FONTNAMESIZE (or
 * an ancestor's), else the system font. What is drawn reaches the display
 * when the drawing ends (WinEndPaint, WinReleasePS, WinUpdateWindow), when
 * the message queue has nothing else to do, and when the visible regions
 * unlock. WinGetPS(HWND_DESKTOP) is WinGetScreenPS. */
PLAPI HPS WinGetPS(HWND hwnd);

/* Update regions, in window coordinates. Invalidating includes the window's
 * descendants when `includeChildren` is TRUE, and always when the window
 * lacks WS_CLIPCHILDREN (its painting covers them). Hidden windows gather no
 * update region; a window that appears or changes size is invalid as a
 * whole. HWND_DESKTOP invalidates (validates) every top-level of the
 * process with its descendants. A null rectangle means the whole window. */
PLAPI BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren);
PLAPI BOOL WinValidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren);
/* The bounds of the update region; FALSE when it is empty (or a bad handle). */
PLAPI BOOL WinQueryUpdateRect(HWND hwnd, PRECTL rect);

/* WM_PAINT comes from WinGetMsg / WinPeekMsg when no posted message and no
 * input waits, for the invalid windows of the queue, parents before their
 * children. The window procedure paints between WinBeginPaint and
 * WinEndPaint; WinDefWindowProc's WM_PAINT does that, sending the window
 * WM_ERASEBACKGROUND (mp1 the presentation space, mp2 the RECTL to paint)
 * and filling it with the window's background colour (PP_BACKGROUNDCOLOR
 * or PP_BACKGROUNDCOLORINDEX, else white) when the answer is TRUE.
 * A window procedure that neither paints nor hands WM_PAINT on keeps its
 * update region and so gets WM_PAINT again. */
/* Takes the window's update region (it becomes empty) and gives a
 * presentation space clipped to it: a new one when `hps` is NULLHANDLE,
 * else `hps`, which must be a WinGetPS presentation space of the window.
 * `paint` receives the bounds of the region (may be null). */
PLAPI HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL paint);
/* Ends painting: a presentation space made by WinBeginPaint goes back, a
 * given one loses the update clipping; what was drawn is presented. */
PLAPI BOOL WinEndPaint(HPS hps);
/* Sends WM_PAINT at once to the window and each of its descendants that is
 * invalid, parents first, then presents. */
PLAPI BOOL WinUpdateWindow(HWND hwnd);

/* ---- window drawing --------------------------------------------------- */
/* WinDrawText flags. The alignment values live above the low byte so that
 * static control styles can carry them. */
#define DT_LEFT 0x0000
#define DT_QUERYEXTENT 0x0002 /* measure only: the rectangle becomes the text's */
#define DT_UNDERSCORE 0x0010
#define DT_STRIKEOUT 0x0020
#define DT_TEXTATTRS 0x0040       /* colours of the presentation space, not the arguments */
#define DT_EXTERNALLEADING 0x0080 /* the font's external leading above the first line */
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_HALFTONE 0x1000  /* every other pel, as disabled controls show */
#define DT_MNEMONIC 0x2000  /* "~x" underlines x; "~~" is a "~" */
#define DT_WORDBREAK 0x4000 /* only whole words that fit on the line */
#define DT_ERASERECT 0x8000 /* fill the rectangle with the background first */

/* Draws one line of text in the rectangle, clipped to it: up to the first
 * line end (CR or LF) or, with DT_WORDBREAK, the words that fit (at least one
 * character). `cch` -1 means up to the NUL. Returns the number of characters
 * consumed, including the blanks and the one line end behind the line, so
 * that callers draw a paragraph by calling again with the rest; 0 on error.
 * With DT_QUERYEXTENT nothing is drawn and the rectangle becomes the box the
 * line would take. */
PLAPI LONG WinDrawText(HPS hps, LONG cch, PCH text, PRECTL rect, LONG clrFore, LONG clrBack, USHORT flags);
/* Fills a rectangle (right and top exclusive) with a colour. */
PLAPI BOOL WinFillRect(HPS hps, PRECTL rect, LONG color);

/* WinDrawBorder flags. */
#define DB_PATCOPY 0x0000
#define DB_DESTINVERT 0x0002
#define DB_INTERIOR 0x0008  /* fill the inside with the background colour */
#define DB_AREAATTRS 0x0010 /* colours of the presentation space, not the arguments */
#define DB_RAISED 0x0100    /* white top and left, dark grey bottom and right */
#define DB_DEPRESSED 0x0200 /* dark grey top and left, white bottom and right */
/* A frame inside the rectangle in the foreground colour (or the 3-D colours
 * above): sides `cx` pels wide, top and bottom `cy` pels high; the bottom
 * and right sides are drawn last and own the corners they share. */
PLAPI BOOL WinDrawBorder(HPS hps, PRECTL rect, LONG cx, LONG cy, LONG clrFore, LONG clrBack, USHORT flags);

/* ---- pointers and icons ----------------------------------------------- */
#define DP_NORMAL 0x0000
#define DP_HALFTONED 0x0001 /* every other pel */
#define DP_INVERTED 0x0002  /* the image's colours inverted */
/* Draws a pointer or icon with its lower left corner at (x, y). */
PLAPI BOOL WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG flags);
PLAPI BOOL WinDestroyPointer(HPOINTER hptr);

/* Makes a pointer from a 1-bit bitmap of twice the pointer's height: its
 * upper half (scan lines cy..2cy-1) is the AND mask, its lower half (lines
 * 0..cy-1) the XOR mask, pel by pel: AND 0 XOR 0 black, AND 0 XOR 1 white,
 * AND 1 XOR 0 transparent, AND 1 XOR 1 the screen inverted. `pointer` is
 * accepted and ignored (pointers and icons draw alike); the hot spot is in
 * pels from the lower left corner. The bitmap stays the caller's. */
PLAPI HPOINTER WinCreatePointer(HWND desktop, HBITMAP hbm, BOOL pointer, LONG xHotspot, LONG yHotspot);

typedef struct _POINTERINFO {
  ULONG fPointer;
  LONG xHotspot;
  LONG yHotspot;
  HBITMAP hbmPointer; /* the AND and XOR masks as for WinCreatePointer */
  HBITMAP hbmColor;   /* optional: the colours of the pels the masks make black */
} POINTERINFO, *PPOINTERINFO;
/* As WinCreatePointer, with the colours of an icon: where the masks give
 * black, the pel of hbmColor (same width, the pointer's height) shows. */
PLAPI HPOINTER WinCreatePointerIndirect(HWND desktop, PPOINTERINFO info);

/* ---- presentation parameters ------------------------------------------ */
/* Ids of the colour and font presentation parameters. The *INDEX forms carry
 * a 4-byte colour index, the others a 4-byte RGB value; PP_FONTNAMESIZE a
 * NUL-terminated "<points>.<face>" such as "10.System Monospaced". */
#ifndef PP_FOREGROUNDCOLOR
#define PP_FOREGROUNDCOLOR 1L
#define PP_FOREGROUNDCOLORINDEX 2L
#define PP_BACKGROUNDCOLOR 3L
#define PP_BACKGROUNDCOLORINDEX 4L
#define PP_HILITEFOREGROUNDCOLOR 5L
#define PP_HILITEFOREGROUNDCOLORINDEX 6L
#define PP_HILITEBACKGROUNDCOLOR 7L
#define PP_HILITEBACKGROUNDCOLORINDEX 8L
#define PP_DISABLEDFOREGROUNDCOLOR 9L
#define PP_DISABLEDFOREGROUNDCOLORINDEX 10L
#define PP_DISABLEDBACKGROUNDCOLOR 11L
#define PP_DISABLEDBACKGROUNDCOLORINDEX 12L
#define PP_BORDERCOLOR 13L
#define PP_BORDERCOLORINDEX 14L
#define PP_FONTNAMESIZE 15L
#endif

PL_EXTERN_C_END

#endif
