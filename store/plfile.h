/* The store's files without windows: the product-level list QUINTARO.PL and
 * the product-level data files, read into and written from plain records.
 * The library plfiles: the store's, and qroremote's readers of the same
 * files, so that the two take exactly the same files; the rest of the
 * program reaches them through qroChooseProductLevel, qroNewProductLevel and
 * qroSavePL.
 *
 * A product-level data file is a JSON text, versioned by the product level's
 * data version "2.20":
 *
 *   { "format": "QUINTARO product level", "version": "2.20",
 *     "product": "Editor", "level": "2.1",
 *     "groups": [ { <header>, "cases": [ "Login", "Login", "Save" ] } ],
 *     "cases":  [ { <header>, "confirmProgram": "", ..., "bitmapStyle": 281 } ] }
 *
 * <header> is the object header's fields ("product", "level", "type",
 * "name", "description", "attachFile", "dataLength"). Groups are in the
 * order of the groups list, each with its case names in order, repeats
 * included; cases in the order of the all-cases list. Texts are UTF-8.
 *
 * A case that has settings of its own (CASESETTINGS, fPresent) has one more
 * key after "bitmapStyle": "settings": { "settleMs": 100, "timeoutMs": 5000 },
 * a key per setting (kCaseSettingFields); a case without has none, as in
 * files older than settings. Read back, a settings object gives the case
 * fPresent and its values, a key it leaves out the default; one that is not
 * an object, holds a key this version does not know, or a value that is not
 * a whole number within its setting's range is damage. Keys of a later
 * version are passed over elsewhere, never inside "settings".
 *
 * A level whose windows were arranged has their places (WINPLACE): a group
 * whose case list window has one has one more key after "cases",
 * "window": { "x": 30, "y": 221, "cx": 200, "cy": 142, "minimized": 0,
 * "z": 2 }, and the file one more key after "cases", "windows": { "groups":
 * <place>, "clipboard": <place> } (each there when saved). A level never
 * arranged has none of them, as files older than places. Read back, each
 * place needs every key (kPlaceFields: x and y -32768 to 32767, cx and cy 1
 * to 32767, minimized 0 or 1, z 0 to 32767); a place or "windows" that is
 * not an object, a key it does not know, a key missing, or a value out of
 * its range is damage, as for "settings". */
#ifndef QRO_PLFILE_H
#define QRO_PLFILE_H

#include <string>
#include <vector>

#include "objects.h"

/* Results of the readers. */
#define QRO_FILE_OK 0
#define QRO_FILE_MISSING 1 /* no such file */
#define QRO_FILE_DAMAGED 2 /* it exists but cannot be read or trusted; *pwhy says why */

/* QUINTARO.PL: a 16-bit little-endian count, then that many 308-byte
 * entries. A file whose size is not 2 + 308 x count, or an entry with a text
 * field that has no NUL, is damaged. */
USHORT qroReadPlList(PCSZ pszFile, std::vector<PLENTRY>* pentries, std::string* pwhy);
/* Written whole (qroWriteFileWhole); FALSE with errno set when it failed. */
BOOL qroWritePlList(PCSZ pszFile, const std::vector<PLENTRY>& entries);

/* A product level as its data file holds it. */
typedef struct _PLDATAGROUP {
  GROUPREC rec; /* Case list 0; place: its window's, when saved */
  std::vector<std::string> cases;
} PLDATAGROUP;

typedef struct _PLDATA {
  CHAR szProduct[QRO_CCHNAME];
  CHAR szLevel[QRO_CCHLEVEL];
  std::vector<PLDATAGROUP> groups;
  std::vector<CASEREC> cases;
  WINPLACE placeGroups{};    /* the groups list's window, when saved */
  WINPLACE placeClipboard{}; /* the clipboard list's */
} PLDATA;

/* At most this many groups, cases, and case names in one group: a list box
 * numbers its items with 16 bits. */
#define QRO_MAXITEMS 32767

/* An empty file gives an empty product level (QRO_FILE_OK). Every field is
 * checked: present, of its type, its text within its record field; every
 * case name of a group names one of the cases; case names are unique. On
 * anything else the result is QRO_FILE_DAMAGED and *pdata is left empty.
 * The text is streamed through the parser, never built into a tree, so that
 * no depth of nesting (a key of a later version is passed over, whatever it
 * holds) costs stack. The case records are not normalised here. */
USHORT qroReadPlData(PCSZ pszFile, PLDATA* pdata, std::string* pwhy);
USHORT qroParsePlData(const std::string& text, PLDATA* pdata, std::string* pwhy);
std::string qroFormatPlData(const PLDATA& data);
BOOL qroWritePlData(PCSZ pszFile, const PLDATA& data);

#endif
