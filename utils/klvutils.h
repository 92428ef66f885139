/* KLVUTILS: the utility library's exports.
 *
 * Key names and virtual keys, string tests and trimming, unique file names,
 * file comparison, and the ready-made confirmation functions UTL_OKAYEXIT
 * and UTL_FAILCASE (found by name when a case names KLVUTILS as its
 * confirmation library).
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

/* Key names and virtual keys. */
KLVAPI SHORT UTL_GETKEYNAME(HAB hab, USHORT usScan, SHORT cbBuf, PSZ pszBuf);
KLVAPI PSZ UTL_VIRTUALKEY(USHORT usVk, PSZ pszBuf);
KLVAPI PSZ UTL_KEYFLAGS(USHORT fsFlags, PSZ pszBuf);
KLVAPI UCHAR UTL_SCANCODEFROMCHAR(USHORT usChar);

/* Strings. */
KLVAPI PSZ UTL_REMOVETRAILINGBLANKS(PSZ psz);
KLVAPI USHORT UTL_BLANKSTRING(PSZ psz);

/* Ready-made confirmations: pass (1) and fail (0). */
KLVAPI USHORT UTL_OKAYEXIT(void);
KLVAPI USHORT UTL_FAILCASE(void);

PL_EXTERN_C_END

#endif
