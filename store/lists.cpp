// Group windows and object lists: which list and item the user works on, the
// case list windows and their cascade, and the operations that put groups and
// cases into the lists and take them out. Records hang on the items' tag data;
// the store allocates and frees every one.
#include <stdlib.h>
#include <string.h>

#include "index.h"
#include "klvutils.h"
#include "msgbox.h"
#include "state.h"
#include "store.h"
#include "trace.h"

namespace {

PGROUPREC group_at(PPLOBJECT ppl, SHORT i) { return (PGROUPREC)LST_GETTAGDATA(ppl->hwndGroups, i); }

SHORT find_group(PPLOBJECT ppl, PCSZ pszGroup) { return qroFindName(ppl->hwndGroups, pszGroup); }

BOOL has_case_list(PPLOBJECT ppl, const GROUPREC* pg) {
  return pg && pg->hwndCaseList && WinIsWindow(WinQueryAnchorBlock(ppl->hwndParent), pg->hwndCaseList);
}

// Index before which a new item goes: the first selected one, else the end.
SHORT insert_point(HWND hwndList) {
  SHORT s = LST_GETSELECTION(hwndList, LIT_FIRST);
  return s >= 0 ? s : SHORT(LIT_END);
}

// Takes one reference to the case out of this group's case list.
void unlink_from(PPLOBJECT ppl, const GROUPREC* pg, PCSZ pszCase) {
  if (!has_case_list(ppl, pg)) return;
  SHORT i = LST_FIND(pg->hwndCaseList, LIT_FIRST, (PSZ)pszCase);
  if (i >= 0) LST_DELETE(pg->hwndCaseList, i);
}

// Frees the case when no group refers to it any more.
USHORT drop_if_unreferenced(PPLOBJECT ppl, PCSZ pszCase) {
  SHORT cGroups = LST_SIZE(ppl->hwndGroups);
  for (SHORT i = 0; i < cGroups; ++i) {
    PGROUPREC pg = group_at(ppl, i);
    if (has_case_list(ppl, pg) && LST_FIND(pg->hwndCaseList, LIT_FIRST, (PSZ)pszCase) >= 0) return OBJ_OK;
  }
  SHORT iCase = qroFindName(ppl->hwndAllCases, pszCase);
  if (iCase < 0) return OBJERR_NOCASE;
  free((void*)LST_GETTAGDATA(ppl->hwndAllCases, iCase));
  LST_DELETE(ppl->hwndAllCases, iCase);
  return OBJ_OK;
}

// Undoes qroAddCase when the case's group cannot be had: a failed operation
// adds nothing.
void take_back_case(PPLOBJECT ppl, const CASEREC* pcase) {
  SHORT i = qroFindName(ppl->hwndAllCases, pcase->hdr.szName);
  if (i >= 0 && (const CASEREC*)LST_GETTAGDATA(ppl->hwndAllCases, i) == pcase)
    LST_DELETE(ppl->hwndAllCases, i);
}

}  // namespace

// A new case list goes where the tester sees it whole: on a free place of
// the cascade below the groups list, in front of the clipboard list and
// every other window, rather than at the fixed offsets from the client's
// bottom left, where the clipboard list or the groups list could cover it.
void qroMakeCaseList(PPLOBJECT ppl, PGROUPREC pg) {
  pg->hwndCaseList = LST_CREATE(ppl->hwndParent, pg->hdr.szName, 10, 50, 200, 142, 3, TRUE);
  qroSetListColors(pg->hwndCaseList, CLR_YELLOW, CLR_BLACK);
  LST_SETLISTDATA(pg->hwndCaseList, LISTTYPE_CASES);
  if (!pg->hwndCaseList) return;
  qroPlaceNewFrame(ppl, WinQueryWindow(pg->hwndCaseList, QW_PARENT));
  qroWatchPlace(pg->hwndCaseList);
}

namespace {

// The window a command reads its selection from (qroGetSelection).
HWND command_list(void) {
  PAPPSTATE app = qroApp();
  if (app->fRemoteCommand && app->hwndRemoteList && WinIsWindow(app->hab, app->hwndRemoteList))
    return app->hwndRemoteList;
  return WinQueryFocus(HWND_DESKTOP);
}

}  // namespace

BOOL qroGetSelection(HWND* phwndList, SHORT* psKind, SHORT* psIndex, PSZ pszName) {
  HWND hwndFocus = command_list();
  *phwndList = hwndFocus;
  qroTrace("xxx - hwndFocus = 0x%8.8lX\n", (unsigned long)hwndFocus);
  CHAR szClass[QRO_CCHNAME] = "";
  WinQueryClassName(hwndFocus, sizeof szClass, szClass);
  if (strcmp(szClass, "#7") != 0) {
    qroTrace("xxx - hwndFocus is not listbox, class = %s\n", szClass);
    return FALSE;
  }
  SHORT sIndex = LST_GETSELECTION(hwndFocus, LIT_FIRST);
  *psIndex = sIndex;
  if (sIndex < 0) {
    qroTrace("xxx - Did not get selection\n");
    return FALSE;
  }
  qroTrace("xxx - Got selection\n");
  *psKind = SHORT(LST_GETLISTDATA(hwndFocus));
  pszName[0] = '\0';
  LST_FINDTEXT(hwndFocus, sIndex, QRO_CCHNAME, pszName);
  qroTrace("xxx - pszName is [%s] !\n", pszName);
  return TRUE;
}

void qroAddCase(PPLOBJECT ppl, PCASEREC pcase, PUSHORT pusCode) {
  if (qroFindName(ppl->hwndAllCases, pcase->hdr.szName) >= 0) {
    *pusCode = OBJERR_DUPCASE;
    return;
  }
  SHORT i = LST_INSERT(ppl->hwndAllCases, LIT_END, pcase->hdr.szName);
  if (i < 0) {
    *pusCode = OBJERR_NOMEMORY;
    return;
  }
  LST_SETTAGDATA(ppl->hwndAllCases, i, (LSTDATA)pcase);
  *pusCode = OBJ_OK;
}

void qroAddGroup(PPLOBJECT ppl, PGROUPREC pgroup, PUSHORT pusCode) {
  if (find_group(ppl, pgroup->hdr.szName) >= 0) {
    *pusCode = OBJERR_DUPGROUP;
    return;
  }
  SHORT i = LST_INSERT(ppl->hwndGroups, insert_point(ppl->hwndGroups), pgroup->hdr.szName);
  if (i < 0) {
    *pusCode = OBJERR_NOMEMORY;
    return;
  }
  LST_SETTAGDATA(ppl->hwndGroups, i, (LSTDATA)pgroup);
  ppl->fModified = 1;
  *pusCode = OBJ_OK;
}

void qroAddCaseToGroup(PPLOBJECT ppl, PCSZ pszGroup, PCASEREC pcase, PUSHORT pusCode) {
  qroAddCase(ppl, pcase, pusCode);
  if (*pusCode != OBJ_OK) return;
  ppl->fModified = 1;
  SHORT iGroup = find_group(ppl, pszGroup);
  if (iGroup < 0) {
    PGROUPREC pg = (PGROUPREC)calloc(1, sizeof(GROUPREC));
    if (!pg) {
      take_back_case(ppl, pcase);
      *pusCode = OBJERR_NOMEMORY;
      return;
    }
    strcpy(pg->hdr.szType, "GROUP");
    strncpy(pg->hdr.szName, pszGroup, QRO_CCHNAME - 1);
    strcpy(pg->hdr.szProduct, ppl->hdr.szProduct);
    strcpy(pg->hdr.szLevel, ppl->hdr.szLevel);
    pg->hdr.lDataLength = 4;
    qroMakeCaseList(ppl, pg);
    qroAddGroup(ppl, pg, pusCode);
    if (*pusCode != OBJ_OK) {
      LST_DESTROY(pg->hwndCaseList);
      free(pg);
      take_back_case(ppl, pcase);
      return;
    }
    LST_INSERT(pg->hwndCaseList, LIT_END, pcase->hdr.szName);
  } else {
    PGROUPREC pg = group_at(ppl, iGroup);
    if (!has_case_list(ppl, pg)) qroMakeCaseList(ppl, pg);
    LST_INSERT(pg->hwndCaseList, insert_point(pg->hwndCaseList), pcase->hdr.szName);
  }
  *pusCode = OBJ_OK;
}

void qroUnlinkCase(PPLOBJECT ppl, PCSZ pszGroup, PCSZ pszCase, PUSHORT pusCode) {
  SHORT iGroup = find_group(ppl, pszGroup);
  if (iGroup < 0) {
    *pusCode = OBJERR_NOGROUP;
    return;
  }
  unlink_from(ppl, group_at(ppl, iGroup), pszCase);
  ppl->fModified = 1;
  *pusCode = OBJ_OK;
}

void qroRemoveCaseFromGroup(PPLOBJECT ppl, PCSZ pszGroup, PCSZ pszCase, PUSHORT pusCode) {
  qroUnlinkCase(ppl, pszGroup, pszCase, pusCode);
  if (*pusCode != OBJ_OK) return;
  ppl->fModified = 1;
  *pusCode = drop_if_unreferenced(ppl, pszCase);
}

void qroDeleteGroup(PPLOBJECT ppl, PCSZ pszGroup, PUSHORT pusCode) {
  SHORT iGroup = find_group(ppl, pszGroup);
  if (iGroup < 0) {
    *pusCode = OBJERR_NOGROUP;
    return;
  }
  ppl->fModified = 1;
  PGROUPREC pg = group_at(ppl, iGroup);
  if (has_case_list(ppl, pg)) {
    // Each reference goes from this group's own list (another group of the
    // same name, which a rename can make, keeps its references), and a case
    // that no group holds any more leaves the product level.
    for (SHORT n = LST_SIZE(pg->hwndCaseList); n > 0; --n) {
      CHAR szCase[QRO_CCHNAME] = "";
      LST_FINDTEXT(pg->hwndCaseList, 0, sizeof szCase, szCase);
      LST_DELETE(pg->hwndCaseList, 0);
      drop_if_unreferenced(ppl, szCase);
    }
    LST_DESTROY(pg->hwndCaseList);
  }
  LST_DELETE(ppl->hwndGroups, iGroup);
  free(pg);
  *pusCode = OBJ_OK;
}

PGROUPREC qroCreateGroup(PPLOBJECT ppl, const OBJHEADER* ptemplate, PUSHORT pusCode) {
  PGROUPREC pg = (PGROUPREC)calloc(1, sizeof(GROUPREC));
  if (!pg) {
    *pusCode = OBJERR_NOMEMORY;
  } else {
    pg->hdr = *ptemplate;
    pg->hdr.lDataLength = 4;
    pg->hwndCaseList = 0;
    qroAddGroup(ppl, pg, pusCode);
  }
  if (*pusCode == OBJ_OK) return pg;
  free(pg);
  qroShowError(ppl->hwndParent, *pusCode);
  return nullptr;
}

PCASEREC qroCreateCase(PPLOBJECT ppl, const OBJHEADER* ptemplate, PUSHORT pusCode) {
  PCASEREC pc = (PCASEREC)calloc(1, sizeof(CASEREC));
  if (!pc) {
    *pusCode = OBJERR_NOMEMORY;
  } else {
    pc->hdr = *ptemplate;
    pc->fRecorded = 0;
    pc->hdr.lDataLength = 0;
    CHAR szGroup[QRO_CCHNAME] = "";
    if (ppl->hwndSelList == ppl->hwndGroups) {
      LST_GETITEMSELECTED(ppl->hwndGroups, sizeof szGroup, szGroup);
    } else if (ppl->hwndSelList != ppl->hwndAllCases && ppl->hwndSelList != ppl->hwndClipboard) {
      // A group's case list: its frame's title is the group's name. The
      // all-cases and clipboard lists name no group.
      WinQueryWindowText(WinQueryWindow(ppl->hwndSelList, QW_PARENT), sizeof szGroup, szGroup);
    }
    if (!szGroup[0])
      *pusCode = OBJERR_WRONGOBJECT;
    else
      qroAddCaseToGroup(ppl, szGroup, pc, pusCode);
  }
  if (*pusCode == OBJ_OK) return pc;
  free(pc);
  qroShowError(ppl->hwndParent, *pusCode);
  return nullptr;
}

void qroShowError(HWND hwndOwner, USHORT usCode) {
  CHAR szText[QRO_CCHPATH] = "";
  HAB hab = WinQueryAnchorBlock(hwndOwner);
  WinLoadString(hab ? hab : qroApp()->hab, 0, usCode, sizeof szText, szText);
  qroMessageBox(HWND_DESKTOP, hwndOwner, szText, "Error", 77, MB_OK | MB_MOVEABLE);
}

void qroShowLists(PPLOBJECT ppl) {
  if (!ppl) return;
  WinSetWindowPos(ppl->hwndGroups, HWND_TOP, 95, 200, 200, 142, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  WinSetWindowPos(ppl->hwndAllCases, HWND_TOP, 50, 25, 200, 142, SWP_SIZE | SWP_MOVE | SWP_SHOW);
}
