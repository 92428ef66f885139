/* The import manifest OBJECTS.PL of an exported set, read and checked
 * without a window: Import reads a set through it, and so does its fuzz
 * harness.
 *
 * A manifest is a product-level data file (plfile.h) with rules of its own,
 * since it comes from outside the product level: no group name twice; a
 * group's record of the type "GROUP" and a case's of the type "CASE" (the
 * store tells the records' sizes by their types); and every file a case uses
 * (qroCaseFiles) named by a bare name, which can only be a file of the set's
 * own folder. Whether that name is a regular file is for the importer to
 * find out on the disk. */
#ifndef QRO_MANIFEST_H
#define QRO_MANIFEST_H

#include <string>
#include <vector>

#include "objects.h"
#include "plfile.h"

/* Beside QRO_FILE_OK and QRO_FILE_DAMAGED (the data file's reader refused
 * the text, *pwhy its reason): a manifest that reads but breaks a rule above.
 * *pwhy then completes "The import manifest <name> " ("names the group Smoke
 * twice"). */
#define QRO_FILE_REFUSED 3

/* The manifest's text into *pdata; anything but QRO_FILE_OK leaves it
 * empty. */
USHORT qroParseManifest(const std::string& text, PLDATA* pdata, std::string* pwhy);
/* The files of its folder a case uses: its Recording File when it is
 * recorded, its bitmap file when it compares the screen; unnamed ones are
 * left out. */
std::vector<std::string> qroCaseFiles(const CASEREC& c);
/* TRUE for a name that can only be a file of the folder it is looked up in:
 * not empty, not "." or "..", no "/" (so neither absolute nor leading
 * elsewhere). */
BOOL qroIsBareFileName(const std::string& name);

#endif
