// The records of test objects and the product-level object: building the
// open product level with its list windows, normalising case records read
// back from a file, the lists' colours and the debug dump.
#include <stdlib.h>
#include <string.h>

#include "index.h"
#include "klvutils.h"
#include "shell.h"
#include "store.h"

namespace {

struct STYLENAME {
  USHORT usStyle;
  PCSZ pszName;
};
const STYLENAME kConfirmStyles[] = {{CONFIRM_PROGRAM, "Program"},
                                    {CONFIRM_DLL, "DLL Function"},
                                    {CONFIRM_FILES, "File Compare"},
                                    {CONFIRM_NONE, "None"}};
const STYLENAME kBitmapStyles[] = {
    {BITMAP_MONO, "Monochrome"}, {BITMAP_COLOR, "Color"}, {BITMAP_NONE, "None"}};

template <size_t N>
PCSZ style_name(const STYLENAME (&table)[N], USHORT us) {
  for (const STYLENAME& s : table)
    if (s.usStyle == us) return s.pszName;
  return "UNKNOWN";
}

// One list window of the product level, as the records' table gives it.
HWND make_list(HWND hwndParent, PCSZ pszTitle, SHORT x, SHORT y, USHORT idRes, LONG lColor) {
  HWND hwnd = LST_CREATE(hwndParent, (PSZ)pszTitle, x, y, idRes == 2 ? 450 : 200, 142, idRes, TRUE);
  qroSetListColors(hwnd, lColor, CLR_BLACK);
  return hwnd;
}

const CHAR kStars[] = "*********************************************\n";

}  // namespace

void qroNewProductLevel(PPLOBJECT* pppl, HWND hwndParent, PCSZ pszDataFile) {
  PPLOBJECT ppl = (PPLOBJECT)calloc(1, sizeof(PLOBJECT));
  *pppl = ppl;
  if (!ppl) return;
  strcpy(ppl->hdr.szProduct, "Default Product");
  strcpy(ppl->hdr.szLevel, "1.0");
  strncpy(ppl->hdr.szAttachFile, pszDataFile ? pszDataFile : "", sizeof ppl->hdr.szAttachFile - 1);
  ppl->hdr.lDataLength = 0;
  ppl->hwndParent = hwndParent;
  strcpy(ppl->szDataVersion, "2.20");

  ppl->hwndGroups = make_list(hwndParent, "Product Level Groups", 95, 200, 2, CLR_RED);
  LST_SETLISTDATA(ppl->hwndGroups, LISTTYPE_GROUPS);
  qroIndexList(ppl->hwndGroups);

  ppl->hwndAllCases = make_list(hwndParent, "Test Cases", 10, 50, 3, CLR_GREEN);
  LST_SETLISTDATA(ppl->hwndAllCases, LISTTYPE_CASES);
  qroIndexList(ppl->hwndAllCases);
  WinSetWindowPos(WinQueryWindow(ppl->hwndAllCases, QW_PARENT), HWND_BOTTOM, 0, 0, 0, 0,
                  SWP_HIDE | SWP_ZORDER);

  ppl->hwndClipboard = make_list(hwndParent, "Clipboard Cases", 10, 50, 4, CLR_YELLOW);

  ppl->hwndSelList = 0;
  ppl->sSelKind = 0;
  ppl->sSelIndex = -1;
  ppl->szSelName[0] = '\0';

  qroLoadPL(ppl, pszDataFile);
  ppl->fModified = 0;
}

void qroNormaliseCase(PCASEREC pcase) {
  qroStripPath(pcase->hdr.szAttachFile);
  qroStripPath(pcase->szBitmapFile1);
  if (pcase->fRecorded != 0 && pcase->fRecorded != 1) pcase->fRecorded = 1;
  if (pcase->usConfirmStyle < CONFIRM_PROGRAM || pcase->usConfirmStyle > CONFIRM_NONE)
    pcase->usConfirmStyle = CONFIRM_NONE;
  if (pcase->usBitmapStyle < BITMAP_MONO || pcase->usBitmapStyle > BITMAP_NONE)
    pcase->usBitmapStyle = BITMAP_NONE;
  memset(pcase->abReserved, 0, QRO_CBRESERVED - 1);
}

void qroSetListColors(HWND hwndList, LONG lFore, LONG lBack) {
  WinSetPresParam(hwndList, PP_BACKGROUNDCOLORINDEX, sizeof lBack, &lBack);
  WinSetPresParam(hwndList, PP_HILITEFOREGROUNDCOLORINDEX, sizeof lBack, &lBack);
  WinSetPresParam(hwndList, PP_FOREGROUNDCOLORINDEX, sizeof lFore, &lFore);
  WinSetPresParam(hwndList, PP_HILITEBACKGROUNDCOLORINDEX, sizeof lFore, &lFore);
}

void DumpObjects(PPLOBJECT ppl) {
  if (!ppl || !qroApp()->fDebugTrace) return;
  SHORT cItems = LST_SIZE(ppl->hwndAllCases);
  if (cItems <= 0) {
    qroTrace("DumpObjects - No Test Cases to dump\n");
    return;
  }
  qroTrace("\n\nDumpObjects - Dumping Test Cases...\n");
  for (SHORT i = 0; i < cItems; ++i) {
    CHAR szItem[QRO_CCHNAME] = "";
    LST_FINDTEXT(ppl->hwndAllCases, i, sizeof szItem, szItem);
    const CASEREC* pc = (const CASEREC*)LST_GETTAGDATA(ppl->hwndAllCases, i);
    qroTrace("%s", kStars);
    qroTrace("Name in Group List = '%-s'\n", szItem);
    if (!pc) continue;
    qroTrace(
        "Product = '%-s'\nLevel   = '%-s'\nType    = '%-s'\nName    = '%-s'\n"
        "Description          = '%-s'\nAttach filename      = '%-s'\nData length          = '%ld'\n"
        "--------------------------------------------\n",
        pc->hdr.szProduct, pc->hdr.szLevel, pc->hdr.szType, pc->hdr.szName, pc->hdr.szDescription,
        pc->hdr.szAttachFile, (long)pc->hdr.lDataLength);
    qroTrace(
        "Confirm program      = '%-s'\nConfirm DLL          = '%-s'\nConfirm DLL function = '%-s'\n"
        "Recorded ?           = '%-s'\nConfirm File 1       = '%-s'\nConfirm File 2       = '%-s'\n"
        "Bitmap File 1        = '%-s'\n",
        pc->szConfirmProgram, pc->szConfirmDll, pc->szConfirmFunction, pc->fRecorded ? "YES" : "NO",
        pc->szConfirmFile1, pc->szConfirmFile2, pc->szBitmapFile1);
    qroTrace("Confirm Style        = '%-s'\n", style_name(kConfirmStyles, pc->usConfirmStyle));
    qroTrace("Bitmap  Style        = '%-s'\n", style_name(kBitmapStyles, pc->usBitmapStyle));
    qroTrace("%s", kStars);
    qroTrace("\n");
  }
}
