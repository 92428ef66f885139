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

#include <string>
#include <vector>

#include "platform.h"
#include "recfile.h"

#define QRO_CCHLINE 256    /* a line holds at most 255 characters */
#define QRO_MAXLINES 32766 /* the most lines the editor's list box holds */

static_assert(sizeof(MPARAM) >= 8, "an item handle holds a 32 + 32-bit record range");

typedef struct _EVLINE {
  CHAR szLine[QRO_CCHLINE];
  ULONG ulFirst; /* its first record */
  ULONG ulLast;  /* its last record */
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
 * line QRO_BEGINLINE of its own. Every record falls in the range of exactly
 * one line, and a range ends at the line's own last record (a text line at
 * the end of the records too). */
void qroBuildEventLines(const BYTE* pb, ULONG cRec, ULONG ulBase, std::vector<EVLINE>* pLines);

/* The characters a text line's records type: the low bytes of the typed
 * characters among records ulFirst to ulLast of the recording pb (cRec
 * records). What the line showed when it was built. */
std::string qroTypedText(const BYTE* pb, ULONG cRec, ULONG ulFirst, ULONG ulLast);

/* The records that cLines lines (in list order) stand for, taken from the
 * recording pb of cb bytes. A line the tester did not change gives its own
 * records, byte for byte: a line that is no text line always (only a text
 * line's text means anything), a text line whose text is still the one
 * its records type. A text line whose text was changed gives its records
 * with the change alone: the characters that stay keep their key records,
 * a character put in place of another keeps the other's records with the
 * new character and scan code, a character left out takes its key-down and
 * key-up with it, and an added character is a key-down and key-up made
 * from its neighbour's, whose times qroSpreadNewTimes gives. A deleted
 * line's records are left out; nothing else moves in time. A trailing
 * fragment of the recording (less than a record) is kept at the end. FALSE
 * (*pOut unchanged) when a line names a record the recording does not
 * hold. */
BOOL qroRewriteLines(const BYTE* pb, size_t cb, const EVLINE* pLines, size_t cLines, std::vector<BYTE>* pOut);

/* Gives the cNew records from ulFirst on of the recording pb (cRec records),
 * which are new there, times that leave the gaps of the others as they
 * were: between a record before (time P) and one after (time N) the j-th of
 * k new records (from 1) takes P + (N - P) * j / (k + 1), spread evenly
 * over the gap (no gap when N is earlier than P); with a record on one
 * side only they keep their own spacing, the nearest taking that record's
 * time; with none they keep their times. */
void qroSpreadNewTimes(BYTE* pb, ULONG cRec, ULONG ulFirst, ULONG cNew);

/* The recording pb (cb bytes) with the whole records of pbIns (cbIns
 * bytes) put in before record ulSplit (at the end when ulSplit is past the
 * last record). Returns the number of records put in. They keep the times
 * they were recorded with; qroSpreadNewTimes fits them in. */
ULONG qroSpliceRecords(const BYTE* pb, size_t cb, ULONG ulSplit, const BYTE* pbIns, size_t cbIns,
                       std::vector<BYTE>* pOut);

/* A whole file into *pOut. FALSE and errno set when it cannot be read. */
BOOL qroReadFileBytes(PCSZ pszFile, std::vector<BYTE>* pOut);

#endif
