// Rename (dialog 261), the clipboard list: Cut, Copy, Paste and emptying it,
// and the helpers that find or rename an item in every list window.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "index.h"
#include "datafiles.h"
#include "klvutils.h"
#include "msgbox.h"
#include "state.h"
#include "store.h"

namespace {

using namespace store;

// Controls of dialog 261.
enum : USHORT {
  IDD_RENAME = 261,
  ID_RENAME = 294,
  ID_GLOBAL = 295,
  ID_LOCAL = 296,
  ID_SCOPE = 297,
  ID_NEWNAME = 298,
  ID_OLDNAME = 265,
};

// The rename dialog's state while it is open: the record whose name is to
// change and a working copy of it.
struct RENAMESTATE {
  PVOID precord;
  CASEREC caseWork;
  GROUPREC groupWork;
};
RENAMESTATE g_rn;

POBJHEADER rename_work() {
  return is_group(static_cast<POBJHEADER>(g_rn.precord)) ? &g_rn.groupWork.hdr : &g_rn.caseWork.hdr;
}

// The record of the live selection (groups list: the item's group; a case
// list: the case of that name), or null.
PVOID selected_record(PPLOBJECT ppl, SHORT kind, SHORT index, PSZ name) {
  if (kind == LISTTYPE_GROUPS) return PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndGroups, index));
  if (kind != LISTTYPE_CASES) return nullptr;
  SHORT i = qroFindName(ppl->hwndAllCases, name);
  return i < 0 ? nullptr : PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndAllCases, i));
}

// The title of a list window's frame: for a case list, its group's name.
void list_title(HWND hwndList, CHAR out[QRO_CCHNAME]) {
  out[0] = 0;
  WinQueryWindowText(WinQueryWindow(hwndList, QW_PARENT), QRO_CCHNAME, out);
}

void init_rename(HWND hwnd, PVOID precord) {
  memset(&g_rn, 0, sizeof g_rn);
  g_rn.precord = precord;
  POBJHEADER hdr = static_cast<POBJHEADER>(precord);
  if (is_group(hdr)) {
    WinSetWindowText(hwnd, (PSZ) "Rename a Test Group");
    for (USHORT id : {ID_SCOPE, ID_LOCAL, ID_GLOBAL}) {
      HWND ctl = WinWindowFromID(hwnd, id);
      WinShowWindow(ctl, FALSE);
      WinEnableWindow(ctl, FALSE);
    }
    memcpy(&g_rn.groupWork, precord, sizeof(GROUPREC));
  } else {
    WinSetWindowText(hwnd, (PSZ) "Rename a Test Case");
    memcpy(&g_rn.caseWork, precord, sizeof(CASEREC));
  }
  WinSetDlgItemText(hwnd, ID_OLDNAME, hdr->szName);
  WinSendDlgItemMsg(hwnd, ID_OLDNAME, EM_SETREADONLY, MPFROMSHORT(TRUE), 0);
  WinSendDlgItemMsg(hwnd, ID_NEWNAME, EM_SETTEXTLIMIT, MPFROMSHORT(QRO_CCHNAME - 1), 0);
}

// Local rename of a shared case: the selected reference becomes a new case
// with its own copies of the files. FALSE when it could not be made.
BOOL split_case(PPLOBJECT ppl, const CASEREC* old) {
  USHORT code = OBJ_OK;
  PCASEREC pnew = qroCreateCase(ppl, &g_rn.caseWork.hdr, &code);
  if (code != OBJ_OK || !pnew) return FALSE;
  *pnew = g_rn.caseWork;
  pnew->szBitmapFile1[0] = 0;
  if ((pnew->usBitmapStyle == BITMAP_MONO || pnew->usBitmapStyle == BITMAP_COLOR) &&
      new_data_file(pnew->szBitmapFile1, sizeof pnew->szBitmapFile1, "BMP") && old->szBitmapFile1[0])
    copy_data_file(old->szBitmapFile1, pnew->szBitmapFile1);
  if (pnew->fRecorded) {
    pnew->hdr.szAttachFile[0] = 0;
    if (new_data_file(pnew->hdr.szAttachFile, sizeof pnew->hdr.szAttachFile, "CSE") &&
        old->hdr.szAttachFile[0])
      copy_data_file(old->hdr.szAttachFile, pnew->hdr.szAttachFile);
  }
  // The old reference now sits one place behind the new one.
  LST_DELETE(ppl->hwndSelList, SHORT(ppl->sSelIndex + 1));
  return TRUE;
}

void do_rename(HWND hwnd) {
  PPLOBJECT ppl = qroApp()->pCurrentPL;
  POBJHEADER rec = static_cast<POBJHEADER>(g_rn.precord);
  POBJHEADER wk = rename_work();
  WinQueryDlgItemText(hwnd, ID_NEWNAME, QRO_CCHNAME, wk->szName);
  if (UTL_BLANKSTRING(wk->szName)) {
    WinSetWindowText(hwnd, (PSZ) "The Object Name cannot be blank");
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  if (strcmp(wk->szName, rec->szName) == 0) {
    WinDismissDlg(hwnd, TRUE);
    return;
  }
  // Groups are checked against the case names too.
  if (qroFindName(ppl->hwndAllCases, wk->szName) >= 0) {
    qroShowError(hwnd, OBJERR_DUPCASE);
    return;
  }
  ppl->fModified = 1;
  CHAR oldName[QRO_CCHNAME];
  copy_text(oldName, sizeof oldName, rec->szName);
  if (is_group(rec)) {
    PGROUPREC group = static_cast<PGROUPREC>(g_rn.precord);
    copy_text(group->hdr.szName, QRO_CCHNAME, wk->szName);
    if (group->hwndCaseList) WinSetWindowText(WinQueryWindow(group->hwndCaseList, QW_PARENT), wk->szName);
    LST_SETTEXT(ppl->hwndSelList, ppl->sSelIndex, wk->szName);
    WinDismissDlg(hwnd, TRUE);
    return;
  }
  SHORT count = qroCountLists(ppl, oldName);
  if (count == 2) {
    LST_SETTEXT(ppl->hwndSelList, ppl->sSelIndex, wk->szName);
    LST_SETTEXT(ppl->hwndAllCases, qroFindName(ppl->hwndAllCases, oldName), wk->szName);
    copy_text(rec->szName, QRO_CCHNAME, wk->szName);
  } else if (SHORT1FROMMR(WinSendDlgItemMsg(hwnd, ID_GLOBAL, BM_QUERYCHECK, 0, 0)) == 1) {
    qroRenameEverywhere(ppl, oldName, wk->szName);
    copy_text(rec->szName, QRO_CCHNAME, wk->szName);
  } else if (!split_case(ppl, static_cast<const CASEREC*>(g_rn.precord))) {
    return;
  }
  WinDismissDlg(hwnd, TRUE);
}

extern "C" MRESULT qroRenameDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      init_rename(hwnd, PVOIDFROMMP(mp2));
      return FALSE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == ID_RENAME) {
        do_rename(hwnd);
        return 0;
      }
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDismissDlg(hwnd, FALSE);
        return 0;
      }
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

BOOL ask_cut(PCSZ what) {
  PAPPSTATE app = qroApp();
  CHAR text[QRO_CCHPATH];
  strcpy(text, "Press the YES button to cut the ");
  strcat(text, what);
  return qroAsk(QRO_ASK_CUT, HWND_DESKTOP, app->hwndFrame, text, "Cut an Object", 77,
                MB_YESNO | MB_MOVEABLE) == MBID_YES;
}

void cut_groups(PPLOBJECT ppl, HWND list) {
  if (!ask_cut("selected Group(s)")) return;
  SHORT i = LST_GETSELECTION(list, LIT_FIRST);
  while (i >= 0) {
    CHAR name[QRO_CCHNAME];
    LST_FINDTEXT(list, i, sizeof name, name);
    USHORT code = OBJ_OK;
    qroDeleteGroup(ppl, name, &code);
    if (code == OBJ_OK) --i;
    i = LST_GETSELECTION(list, i);
  }
}

void cut_copy_cases(PPLOBJECT ppl, HWND list, BOOL fCut) {
  if (fCut && !ask_cut("selected Case(s)")) return;
  qroClearClipboard(ppl);
  CHAR group[QRO_CCHNAME];
  list_title(list, group);
  SHORT i = LST_GETSELECTION(list, LIT_FIRST);
  while (i >= 0) {
    CHAR name[QRO_CCHNAME];
    LST_FINDTEXT(list, i, sizeof name, name);
    SHORT c = qroFindName(ppl->hwndAllCases, name);
    PCASEREC pcase =
        c < 0 ? nullptr : static_cast<PCASEREC>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndAllCases, c)));
    if (pcase) {
      PCASEREC copy = static_cast<PCASEREC>(malloc(sizeof(CASEREC)));
      if (!copy) {
        qroShowError(ppl->hwndParent, OBJERR_NOMEMORY);
        return;
      }
      *copy = *pcase;
      SHORT at = LST_INSERT(ppl->hwndClipboard, LIT_END, name);
      if (at < 0) {
        free(copy);
        qroShowError(ppl->hwndParent, OBJERR_NOMEMORY);
        return;
      }
      LST_SETTAGDATA(ppl->hwndClipboard, at, MPFROMP(copy));
    }
    if (fCut) {
      USHORT code = OBJ_OK;
      qroRemoveCaseFromGroup(ppl, group, name, &code);
      if (code == OBJ_OK) --i;
    }
    i = LST_GETSELECTION(list, i);
  }
}

// The live selection; without one, message 263.
BOOL live_selection(PPLOBJECT ppl, HWND* list, SHORT* kind, SHORT* index, PSZ name) {
  if (qroGetSelection(list, kind, index, name)) return TRUE;
  qroShowError(ppl->hwndParent, OBJERR_WRONGOBJECT);
  return FALSE;
}

}  // namespace

void qroRenameReset(void) { memset(&g_rn, 0, sizeof g_rn); }

void qroRenameObject(PPLOBJECT ppl) {
  HWND list = NULLHANDLE;
  SHORT kind = 0, index = -1;
  CHAR name[QRO_CCHNAME] = "";
  if (!live_selection(ppl, &list, &kind, &index, name)) return;
  PVOID precord = selected_record(ppl, kind, index, name);
  // An item whose case is no longer listed opens nothing.
  if (!precord) {
    if (kind == LISTTYPE_CASES) qroShowError(ppl->hwndParent, OBJERR_NOCASE);
    return;
  }
  WinDlgBox(HWND_DESKTOP, ppl->hwndParent, qroRenameDlgProc, 0, IDD_RENAME, precord);
}

void qroCutCopy(PPLOBJECT ppl, BOOL fCut) {
  HWND list = NULLHANDLE;
  SHORT kind = 0, index = -1;
  CHAR name[QRO_CCHNAME] = "";
  if (!live_selection(ppl, &list, &kind, &index, name)) return;
  if (kind == LISTTYPE_GROUPS) {
    if (fCut) cut_groups(ppl, list);
  } else if (kind == LISTTYPE_CASES) {
    cut_copy_cases(ppl, list, fCut);
  } else {
    qroShowError(ppl->hwndParent, OBJERR_BADOBJECT);
  }
}

void qroPaste(PPLOBJECT ppl, PUSHORT pusCode) {
  *pusCode = OBJ_OK;
  SHORT n = LST_SIZE(ppl->hwndClipboard);
  if (n <= 0) return;
  HWND target = NULLHANDLE;
  SHORT kind = 0, s = -1;
  CHAR name[QRO_CCHNAME] = "";
  // Without a list box in focus there is no group to paste into.
  if (!qroGetSelection(&target, &kind, &s, name)) {
    CHAR cls[8] = "";
    WinQueryClassName(target, sizeof cls, cls);
    if (!target || strcmp(cls, "#7") != 0) {
      *pusCode = OBJERR_WRONGOBJECT;
      qroShowError(ppl->hwndParent, *pusCode);
      return;
    }
    s = -1;
  }
  ppl->fModified = 1;
  CHAR group[QRO_CCHNAME];
  list_title(target, group);
  for (SHORT k = 0; k < n; ++k) {
    // In front of one item, names go in reverse so they keep the clipboard's order.
    SHORT item = s < 0 ? k : SHORT(n - 1 - k);
    CHAR cname[QRO_CCHNAME];
    LST_FINDTEXT(ppl->hwndClipboard, item, sizeof cname, cname);
    if (qroFindName(ppl->hwndAllCases, cname) >= 0) {
      LST_INSERT(target, s, cname);
      continue;
    }
    const CASEREC* clip = static_cast<const CASEREC*>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndClipboard, item)));
    PCASEREC copy = static_cast<PCASEREC>(malloc(sizeof(CASEREC)));
    USHORT code = OBJERR_NOMEMORY;
    if (copy && clip) {
      *copy = *clip;
      qroAddCaseToGroup(ppl, group, copy, &code);
    }
    if (code != OBJ_OK) {
      free(copy);
      *pusCode = code;
      qroShowError(ppl->hwndParent, code);
    }
  }
}

void qroClearClipboard(PPLOBJECT ppl) {
  if (!ppl || !ppl->hwndClipboard) return;
  for (SHORT n = LST_SIZE(ppl->hwndClipboard); n > 0; --n) {
    CHAR name[QRO_CCHNAME] = "";
    LST_FINDTEXT(ppl->hwndClipboard, 0, sizeof name, name);
    PCASEREC copy = static_cast<PCASEREC>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndClipboard, 0)));
    // A case that was cut and not pasted back takes its files with it.
    if (copy && qroFindName(ppl->hwndAllCases, name) < 0) {
      delete_data_file(copy->hdr.szAttachFile);
      if (copy->szBitmapFile1[0]) {
        delete_data_file(copy->szBitmapFile1);
        copy->szBitmapFile1[0] = 0;
      }
    }
    free(copy);
    LST_DELETE(ppl->hwndClipboard, 0);
  }
}

SHORT qroCountLists(PPLOBJECT ppl, PCSZ pszCase) {
  SHORT count = 0;
  HENUM henum = WinBeginEnumWindows(ppl->hwndParent);
  for (HWND child; (child = WinGetNextWindow(henum)) != NULLHANDLE;) {
    HWND list = WinWindowFromID(child, FID_CLIENT);
    if (list && qroFindName(list, pszCase) >= 0) ++count;
  }
  WinEndEnumWindows(henum);
  return count;
}

void qroRenameEverywhere(PPLOBJECT ppl, PCSZ pszOld, PCSZ pszNew) {
  HENUM henum = WinBeginEnumWindows(ppl->hwndParent);
  for (HWND child; (child = WinGetNextWindow(henum)) != NULLHANDLE;) {
    HWND list = WinWindowFromID(child, FID_CLIENT);
    if (!list) continue;
    for (SHORT i = LST_FIND(list, LIT_FIRST, (PSZ)pszOld); i >= 0; i = LST_FIND(list, i, (PSZ)pszOld))
      LST_SETTEXT(list, i, (PSZ)pszNew);
  }
  WinEndEnumWindows(henum);
}
