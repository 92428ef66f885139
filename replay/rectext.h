/* A Recording File as text, one line per record, so that a recording can be
 * read, reviewed and changed like source (qrorec show, write and diff).
 *
 * The text is stable: the same file always gives the same text, and the
 * text gives back the same file, byte for byte. Lines:
 *
 *   # ...                                   a comment (also blank lines)
 *   TIME KIND FIELD=VALUE ...               one record
 *   RAW HH HH ...                           a trailing fragment of 1 to 25
 *                                           bytes; only as the last line
 *
 * TIME is the record's time stamp in milliseconds (decimal, unsigned 32
 * bits). KIND is BEGIN for a begin record, else the message: MOUSEMOVE, BUTTON1DOWN, BUTTON1UP,
 * BUTTON1DBLCLK, BUTTON2DOWN, BUTTON2UP, BUTTON2DBLCLK, BUTTON3DOWN,
 * BUTTON3UP, BUTTON3DBLCLK, CHAR, VIOCHAR, JOURNALNOTIFY, or 0xHHHH for any
 * other message number. The fields of the key messages (CHAR, VIOCHAR):
 *
 *   key="NAME"   the scan code's name from KLVUTILS (UTL_GETKEYNAME), there
 *                when the scan code has one; it must name the scan code
 *   scan=0xHH    hardware scan code (high byte of mp1)
 *   rep=N        repeat count (third byte of mp1)
 *   flags=F      key flags (low word of mp1): the KLVUTILS flag names
 *                joined by "|" in UTL_KEYFLAGS's order, then the bits that
 *                have no name as 0xHHHH; 0 when none is set
 *   char=C       character (low word of mp2): 'c' for a printable ASCII
 *                character other than a blank, the quotes and the
 *                backslash, else 0xHHHH
 *   vk=0xHHHH    virtual key (high word of mp2)
 *   hwnd=0xHHHHHHHH  window field (key down: the Class/ID value)
 *   x=N y=N      pointer position (signed)
 *
 * and of every other message: x=N y=N hwnd=0xHHHHHHHH mp1=0xHHHHHHHH
 * mp2=0xHHHHHHHH. A begin record (recfile.h: a move whose window field is
 * the begin mark) is the kind BEGIN, with the fields
 *
 *   focus=F      the form of the recording's Class/ID values, named by its
 *                begin mark: letters or hashed
 *   x=N y=N mp1=0xHHHHHHHH mp2=0xHHHHHHHH   as for the other messages
 *
 * and a MOUSEMOVE line whose hwnd is a begin mark is refused (it would read
 * back as BEGIN). The writer prints the fields in these orders, separated
 * by one blank; the reader takes them in any order, each exactly once,
 * numbers in decimal or 0x hexadecimal, and accepts CR LF line ends.
 * Record lines carry no index, so inserting an event changes one line of a
 * reviewed diff, not every line after it. */
#ifndef QRO_RECTEXT_H
#define QRO_RECTEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "recfile.h"

/* The first line of every text qroRecText writes. */
#define QRO_RECTEXT_HEADER "# QUINTARO recording, qrorec text 1"

/* The line of one record, without its line end. */
std::string qroRecLine(const QROREC& rec);

/* The whole text of a Recording File's bytes: the header line, one line
 * per whole record and a RAW line for a trailing fragment, each ended by
 * LF. */
std::string qroRecText(const unsigned char* pb, size_t cb);

/* Turns a text back into the bytes of a Recording File. FALSE for the
 * first line that is not one of the forms above or holds a field out of
 * range: *pulLine is its number (from 1) and *pMessage says what is wrong;
 * `out` then holds what was read before it. */
bool qroRecParse(const std::string& text, std::vector<unsigned char>& out, unsigned long* pulLine,
                 std::string* pMessage);

/* Writes the bytes as a file whole or not at all: a temporary file beside
 * it, renamed over the name when complete. FALSE (errno set) leaves the
 * old file as it was. */
bool qroRecWriteWhole(const char* pszFile, const std::vector<unsigned char>& bytes);

/* The differences of two recordings' texts as lines: "--- A", "+++ B",
 * then for each changed stretch "@@ -i,n +j,m @@" (record numbers from 0
 * and counts) followed by the lines of A that go ("-" and the line) and
 * those of B that come ("+" and the line). Empty when they are equal. */
std::string qroRecDiff(const std::string& nameA, const unsigned char* pa, size_t ca, const std::string& nameB,
                       const unsigned char* pb, size_t cb);

/* How many records differ between two recordings: over the changed
 * stretches of qroRecDiff, the larger of the number of records (and
 * fragment lines) that go and the number that come, so a record rewritten
 * in place counts once, as does one left out or one added. 0 when they are
 * equal. */
size_t qroRecChangedCount(const unsigned char* pa, size_t ca, const unsigned char* pb, size_t cb);

#endif
