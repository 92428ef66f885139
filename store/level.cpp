// The life of the open product level: building it with its list windows,
// loading its data file into its lists, saving it, closing it. A file that cannot be read opens the level
// empty and is left as it is; a save that fails keeps the old file whole.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "klvutils.h"
#include "msgbox.h"
#include "paths.h"
#include "plfile.h"
#include "state.h"
#include "store.h"
#include "trace.h"

namespace {

// One list window of the product level, as the records' table gives it.
HWND make_list(HWND hwndParent, PCSZ pszTitle, SHORT x, SHORT y, USHORT idRes, LONG lColor) {
  HWND hwnd = LST_CREATE(hwndParent, (PSZ)pszTitle, x, y, idRes == 2 ? 450 : 200, 142, idRes, TRUE);
  qroSetListColors(hwnd, lColor, CLR_BLACK);
  return hwnd;
}

// Frees every record of the product level and empties its lists and case
// list windows; the three lists stay.
void empty_lists(PPLOBJECT ppl) {
  HAB hab = WinQueryAnchorBlock(ppl->hwndParent);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndGroups); i < n; ++i) {
    PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(ppl->hwndGroups, i);
    if (pg && pg->hwndCaseList && WinIsWindow(hab, pg->hwndCaseList)) LST_DESTROY(pg->hwndCaseList);
    free(pg);
  }
  WinSendMsg(ppl->hwndGroups, LM_DELETEALL, 0, 0);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndAllCases); i < n; ++i)
    free((void*)LST_GETTAGDATA(ppl->hwndAllCases, i));
  WinSendMsg(ppl->hwndAllCases, LM_DELETEALL, 0, 0);
}

void load_failed(PPLOBJECT ppl, PCSZ pszFile, const std::string& why) {
  std::string text =
      "The product level's data file " + std::string(pszFile) + " cannot be read: " + why +
      ".\nThe product level is opened empty. The file is left as it is until you save the product "
      "level.";
  qroTrace("qroLoadPL - %s\n", text.c_str());
  qroMessageBox(HWND_DESKTOP, ppl->hwndParent, text.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
}

bool fill_from(PPLOBJECT ppl, const PLDATA& data) {
  for (const CASEREC& c : data.cases) {
    PCASEREC pc = (PCASEREC)malloc(sizeof(CASEREC));
    if (!pc) return false;
    *pc = c;
    qroNormaliseCase(pc);
    SHORT i = LST_INSERT(ppl->hwndAllCases, LIT_END, pc->hdr.szName);
    if (i < 0) {
      free(pc);
      return false;
    }
    LST_SETTAGDATA(ppl->hwndAllCases, i, (LSTDATA)pc);
  }
  // Groups go in in their saved order, each name as it was saved (a rename
  // can give two groups one name); a group's case list window is made with
  // its first case. The case lists are filled while hidden, which spares the
  // repainting of every item under the windows that overlap them, and shown
  // once full.
  std::vector<HWND> filled;
  struct ShowAtEnd {
    std::vector<HWND>& v;
    ~ShowAtEnd() {
      for (HWND hwnd : v) WinShowWindow(hwnd, TRUE);
    }
  } show{filled};
  for (const PLDATAGROUP& g : data.groups) {
    PGROUPREC pg = (PGROUPREC)malloc(sizeof(GROUPREC));
    if (!pg) return false;
    *pg = g.rec;
    pg->hwndCaseList = 0;
    SHORT i = LST_INSERT(ppl->hwndGroups, LIT_END, pg->hdr.szName);
    if (i < 0) {
      free(pg);
      return false;
    }
    LST_SETTAGDATA(ppl->hwndGroups, i, (LSTDATA)pg);
    for (const std::string& name : g.cases) {
      if (!pg->hwndCaseList) {
        qroMakeCaseList(ppl, pg);
        filled.push_back(WinQueryWindow(pg->hwndCaseList, QW_PARENT));
        WinShowWindow(filled.back(), FALSE);
      }
      if (LST_INSERT(pg->hwndCaseList, LIT_END, (PSZ)name.c_str()) < 0) return false;
    }
  }
  return true;
}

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

  ppl->hwndAllCases = make_list(hwndParent, "Test Cases", 10, 50, 3, CLR_GREEN);
  LST_SETLISTDATA(ppl->hwndAllCases, LISTTYPE_CASES);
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

void qroLoadPL(PPLOBJECT ppl, PCSZ pszDataFile) {
  PLDATA data;
  std::string why;
  USHORT rc = qroReadPlData(pszDataFile, &data, &why);
  if (rc == QRO_FILE_MISSING) {
    load_failed(ppl, pszDataFile, "it does not exist");
    return;
  }
  if (rc == QRO_FILE_DAMAGED) {
    load_failed(ppl, pszDataFile, why);
    return;
  }
  if (!fill_from(ppl, data)) {
    empty_lists(ppl);
    load_failed(ppl, pszDataFile, "there is not enough memory for it");
  }
}

BOOL qroSavePL(PPLOBJECT ppl) {
  if (!ppl) return FALSE;
  PLDATA data;
  strcpy(data.szProduct, ppl->hdr.szProduct);
  strcpy(data.szLevel, ppl->hdr.szLevel);
  std::unordered_set<std::string> names;
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndAllCases); i < n; ++i) {
    const CASEREC* pc = (const CASEREC*)LST_GETTAGDATA(ppl->hwndAllCases, i);
    if (!pc) continue;
    data.cases.push_back(*pc);
    names.insert(pc->hdr.szName);
  }
  HAB hab = WinQueryAnchorBlock(ppl->hwndParent);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndGroups); i < n; ++i) {
    const GROUPREC* pg = (const GROUPREC*)LST_GETTAGDATA(ppl->hwndGroups, i);
    if (!pg) {
      qroTrace("qroSavePL - groups list item %d has no group, not saved\n", int(i));
      continue;
    }
    PLDATAGROUP g;
    g.rec = *pg;
    g.rec.hwndCaseList = 0;
    if (pg->hwndCaseList && WinIsWindow(hab, pg->hwndCaseList)) {
      for (SHORT k = 0, m = LST_SIZE(pg->hwndCaseList); k < m; ++k) {
        CHAR szCase[QRO_CCHNAME] = "";
        LST_FINDTEXT(pg->hwndCaseList, k, sizeof szCase, szCase);
        // Only what loads back is written: a name that is no case of the
        // product level would make the whole file unreadable.
        if (names.count(szCase))
          g.cases.push_back(szCase);
        else
          qroTrace("qroSavePL - group '%s' names no case '%s', not saved\n", pg->hdr.szName, szCase);
      }
    }
    data.groups.push_back(std::move(g));
  }
  CHAR szFile[QRO_CCHPATH];
  memset(szFile, 0, sizeof szFile);
  memcpy(szFile, ppl->hdr.szAttachFile, strnlen(ppl->hdr.szAttachFile, sizeof szFile - 1));
  qroPrependPath(szFile);
  if (!qroWritePlData(szFile, data)) {
    std::string text = "The product level could not be saved to " + std::string(szFile) + ": " +
                       strerror(errno) + ".\nThe file holds what it held before.";
    qroTrace("qroSavePL - %s\n", text.c_str());
    qroMessageBox(HWND_DESKTOP, ppl->hwndParent, text.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
    return FALSE;
  }
  ppl->fModified = 0;
  return TRUE;
}

void qroClosePL(HWND hwndClient, BOOL fSave) {
  PPLOBJECT ppl = qroApp()->pCurrentPL;
  if (!ppl) return;
  if (fSave) qroSavePL(ppl);
  HAB hab = WinQueryAnchorBlock(hwndClient);
  qroClearClipboard(ppl);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndGroups); i < n; ++i) {
    PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(ppl->hwndGroups, i);
    if (pg && pg->hwndCaseList && WinIsWindow(hab, pg->hwndCaseList)) LST_DESTROY(pg->hwndCaseList);
    free(pg);
  }
  LST_DESTROY(ppl->hwndGroups);
  qroClearClipboard(ppl);
  LST_DESTROY(ppl->hwndClipboard);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndAllCases); i < n; ++i)
    free((void*)LST_GETTAGDATA(ppl->hwndAllCases, i));
  LST_DESTROY(ppl->hwndAllCases);
  // Whatever else is left under the client goes too.
  std::vector<HWND> left;
  HENUM henum = WinBeginEnumWindows(hwndClient);
  while (HWND hwnd = WinGetNextWindow(henum)) left.push_back(hwnd);
  WinEndEnumWindows(henum);
  for (HWND hwnd : left) {
    if (!WinIsWindow(hab, hwnd)) continue;
    WinLockWindow(hwnd, FALSE);
    WinDestroyWindow(hwnd);
  }
  free(ppl);
  qroApp()->pCurrentPL = nullptr;
}
