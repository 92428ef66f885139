/* The recording editor's event list, without windows: the lines built from a
 * Recording File's records, the records written back from the lines, and
 * the splice of newly recorded records. The dialog (recedit.cpp) shows the
 * lines in its list box; everything here works on bytes, so it is tested on
 * files alone.
 *
 * A line stands for one or more consecutive records, numbered by their
 * position in the Recording File from 0. Record numbers are 32-bit, so a
 * recording of any length keeps every line's range whole. A list item keeps
 * its range in its handle (first record in the low 32 bits, last in the
 * high 32 bits). */
#ifndef QRO_EVLIST_H
#define QRO_EVLIST_H

#include <stddef.h>

#include <vector>

#include "platform.h"
#include "recfile.h"

#define QRO_CCHLINE 256    /* a line holds at most 255 characters */
#define QRO_MAXLINES 32766 /* the most lines the editor's list box holds */

static_assert(sizeof(MPARAM) >= 8, "an item handle holds a 32 + 32-bit record range");

typedef struct _EVLINE {
  CHAR szLine[QRO_CCHLINE];
  ULONG ulFirst; /* its first record */
  ULONG ulLast;  /* its last record; a text line that runs to the end of the
                    file: the number after the last record */
} EVLINE, *PEVLINE;

/* The record range of a list item, packed into its handle and back. */
MPARAM qroRangeHandle(ULONG ulFirst, ULONG ulLast);
ULONG qroRangeFirst(MPARAM mpHandle);
ULONG qroRangeLast(MPARAM mpHandle);

/* A typed character: a key-down of WM_CHAR or WM_VIOCHAR with KC_CHAR,
 * without KC_VIRTUALKEY, whose character is not 0. The first record of a
 * text line is one, and only a text line starts with one. */
BOOL qroIsTypedChar(const QROREC* prec);

/* The line of a recording's begin record (recfile.h): always its first
 * line, with the range (0, 0). */
#define QRO_BEGINLINE "BEGIN"

/* TRUE when the recording pb of cb bytes starts with a begin record. */
BOOL qroHasBeginRecord(const BYTE* pb, size_t cb);

/* Takes a begin record off the front of a recording that is to be spliced
 * into another: where that one started means nothing in the middle of the
 * other. Returns the number of records taken off (0 or 1). */
ULONG qroDropBeginRecord(std::vector<BYTE>* pRec);

/* Appends the lines of cRec records (26 bytes each at pb), numbered from
 * ulBase, to *pLines. Numbered from 0, a begin record at the start gets the
 * line QRO_BEGINLINE of its own. */
void qroBuildEventLines(const BYTE* pb, ULONG cRec, ULONG ulBase, std::vector<EVLINE>* pLines);

/* The records that cLines lines (in list order) stand for, taken from the
 * recording pb of cb bytes: a text line becomes two key records per
 * character, every other line its own records, with the time stamps moved
 * earlier by the time of what was left out. A trailing fragment of the
 * recording (less than a record) is kept at the end. FALSE (*pOut
 * unchanged) when a line names a record the recording does not hold. */
BOOL qroRewriteLines(const BYTE* pb, size_t cb, const EVLINE* pLines, size_t cLines, std::vector<BYTE>* pOut);

/* The recording pb (cb bytes) with the whole records of pbIns (cbIns
 * bytes) put in before record ulSplit (at the end when ulSplit is past the
 * last record). Returns the number of records put in. */
ULONG qroSpliceRecords(const BYTE* pb, size_t cb, ULONG ulSplit, const BYTE* pbIns, size_t cbIns,
                       std::vector<BYTE>* pOut);

/* A whole file into *pOut. FALSE and errno set when it cannot be read. */
BOOL qroReadFileBytes(PCSZ pszFile, std::vector<BYTE>* pOut);

#endif
