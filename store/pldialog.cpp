// Product levels: the "Operate on Product Levels" dialog (256) that opens,
// creates and deletes them. Loading, saving and closing the open one are in
// level.cpp, below the dialog.
//
// QUINTARO.PL is rewritten whole by Create and Delete only after it was read
// whole: a list that cannot be read is never replaced by a shorter one, so
// the dialog then refuses both and says why.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "klvutils.h"
#include "messages.h"
#include "msgbox.h"
#include "paths.h"
#include "plfile.h"
#include "state.h"
#include "store.h"
#include "trace.h"

namespace {

// The dialog's block: the entry, then the operation, never written to a file.
typedef struct _PLBLOCK {
  PLENTRY entry;
  USHORT usOperation;
} PLBLOCK;
static_assert(sizeof(PLBLOCK) == 310, "the dialog's block is an entry and its operation");

#define OP_OPEN 0
#define OP_CREATE 1
#define OP_DELETE 2

#define DID_PLLIST 256
#define DID_PRODUCT 257
#define DID_LEVEL 258
#define DID_OKBUTTON 262

// The three states: their radio button and the OK button's text, by operation.
struct PLSTATE {
  USHORT idButton;
  PCSZ pszOk;
};
const PLSTATE kStates[] = {{259, "~Open"}, {260, "~Create"}, {261, "~Delete"}};

const CHAR kTitle[] = "QUINTARO 3.00 - Operate on Product Levels";
const CHAR kNoLevels[] = "No Product Levels exist currently";
const CHAR kMustSelect[] = "You must select a Product and Level";
const CHAR kBlank[] = "The Product and Level cannot be blank";
const CHAR kListDamaged[] = "The Product-Level list cannot be read";
const CHAR kNotCreated[] = "The Product-Level list cannot be read: nothing created";
const CHAR kNotDeleted[] = "The Product-Level list cannot be read: nothing deleted";
const CHAR kNoDataFile[] = "No data file can be made: nothing created";
const CHAR kNotWritten[] = "The Product-Level list cannot be written: nothing done";
const CHAR kFull[] = "The Product-Level list is full: nothing created";
const CHAR kChanged[] = "The Product-Level list has changed: nothing deleted";
const CHAR kOpenLevel[] = "The open Product Level cannot be deleted";

PLBLOCK* g_pblock;  // the block of the dialog on screen (it is modal)

HWND list_of(HWND hwndDlg) { return WinWindowFromID(hwndDlg, DID_PLLIST); }

// Frees every item's entry copy and empties the list.
void free_items(HWND hwndDlg) {
  HWND hwndList = list_of(hwndDlg);
  SHORT n = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
  for (SHORT i = 0; i < n; ++i)
    free(PVOIDFROMMR(WinSendMsg(hwndList, LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0)));
  WinSendMsg(hwndList, LM_DELETEALL, 0, 0);
}

void set_state(HWND hwndDlg, USHORT usOp) {
  g_pblock->usOperation = usOp;
  WinSetDlgItemText(hwndDlg, DID_OKBUTTON, (PSZ)kStates[usOp].pszOk);
  for (USHORT op = OP_OPEN; op <= OP_DELETE; ++op)
    WinSendDlgItemMsg(hwndDlg, kStates[op].idButton, BM_SETCHECK, MPFROMSHORT(op == usOp), 0);
  WinEnableWindow(WinWindowFromID(hwndDlg, DID_PRODUCT), usOp == OP_CREATE);
  WinEnableWindow(WinWindowFromID(hwndDlg, DID_LEVEL), usOp == OP_CREATE);
}

void refuse(HWND hwndDlg, PCSZ pszTitle) {
  WinSetWindowText(hwndDlg, (PSZ)pszTitle);
  WinAlarm(HWND_DESKTOP, WA_ERROR);
}

// The product-level data file of an entry.
void data_file_of(const PLENTRY* pe, CHAR szFile[QRO_CCHPATH]) {
  memset(szFile, 0, QRO_CCHPATH);
  memcpy(szFile, pe->szAttachFile, strnlen(pe->szAttachFile, QRO_CCHPATH - 1));
  qroPrependPath(szFile);
}

// A data file name that Delete may remove: a bare name of the data
// directory, as Create makes them. Anything else in a QUINTARO.PL was not
// written by this program, and its file is left alone.
bool deletable(PCSZ pszAttach) {
  return pszAttach[0] && !strchr(pszAttach, '/') && strcmp(pszAttach, ".") != 0 &&
         strcmp(pszAttach, "..") != 0;
}

MRESULT fill_list(HWND hwndDlg) {
  free_items(hwndDlg);
  for (const PLSTATE& s : kStates) WinSendDlgItemMsg(hwndDlg, s.idButton, BM_SETCHECK, MPFROMSHORT(0), 0);
  std::vector<PLENTRY> entries;
  std::string why;
  USHORT rc = qroReadPlList(qroApp()->szPlFile, &entries, &why);
  if (rc == QRO_FILE_MISSING) {
    set_state(hwndDlg, OP_CREATE);
    WinSetWindowText(hwndDlg, (PSZ)kNoLevels);
    if (!qroApp()->fHide) WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, kStates[OP_CREATE].idButton));
    return (MRESULT)TRUE;
  }
  set_state(hwndDlg, g_pblock->usOperation == OP_DELETE ? OP_DELETE : OP_OPEN);
  if (rc == QRO_FILE_DAMAGED) {
    WinSetWindowText(hwndDlg, (PSZ)kListDamaged);
    std::string text = "The product-level list " + std::string(qroApp()->szPlFile) +
                       " cannot be read: " + why +
                       ".\nNo product level can be created or deleted until it is repaired or removed.";
    qroMessageBox(HWND_DESKTOP, hwndDlg, text.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
    return 0;
  }
  HWND hwndList = list_of(hwndDlg);
  for (const PLENTRY& e : entries) {
    PPLENTRY pcopy = (PPLENTRY)malloc(sizeof(PLENTRY));
    if (!pcopy) break;
    *pcopy = e;
    std::string text = std::string(e.szProduct) + " - " + e.szLevel;
    SHORT i = SHORT1FROMMR(WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text.c_str())));
    if (i < 0) {
      free(pcopy);
      break;
    }
    WinSendMsg(hwndList, LM_SETITEMHANDLE, MPFROMSHORT(i), MPFROMP(pcopy));
  }
  WinSetWindowText(hwndDlg, (PSZ)kTitle);
  return 0;
}

SHORT selected_item(HWND hwndDlg) {
  return SHORT1FROMMR(WinSendMsg(list_of(hwndDlg), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
}

void do_open(HWND hwndDlg) {
  SHORT i = selected_item(hwndDlg);
  if (i < 0) {
    refuse(hwndDlg, kMustSelect);
    return;
  }
  const PLENTRY* pe =
      (const PLENTRY*)PVOIDFROMMR(WinSendMsg(list_of(hwndDlg), LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0));
  if (!pe) {
    refuse(hwndDlg, kMustSelect);
    return;
  }
  g_pblock->entry = *pe;
  free_items(hwndDlg);
  WinDismissDlg(hwndDlg, TRUE);
}

void do_create(HWND hwndDlg) {
  PLENTRY* pe = &g_pblock->entry;
  WinQueryDlgItemText(hwndDlg, DID_PRODUCT, QRO_CCHNAME, pe->szProduct);
  WinQueryDlgItemText(hwndDlg, DID_LEVEL, QRO_CCHLEVEL, pe->szLevel);
  if (UTL_BLANKSTRING(pe->szProduct) || UTL_BLANKSTRING(pe->szLevel)) {
    refuse(hwndDlg, kBlank);
    return;
  }
  std::vector<PLENTRY> entries;
  std::string why;
  USHORT rc = qroReadPlList(qroApp()->szPlFile, &entries, &why);
  if (rc == QRO_FILE_DAMAGED) {
    qroTrace("Create - %s cannot be read: %s\n", qroApp()->szPlFile, why.c_str());
    refuse(hwndDlg, kNotCreated);
    return;
  }
  if (entries.size() >= 65535) {
    refuse(hwndDlg, kFull);
    return;
  }
  memset(pe->szAttachFile, 0, sizeof pe->szAttachFile);
  strcpy(pe->szAttachFile, qroApp()->szDataDir);
  if (!UTL_UNIQUEFILENAME(pe->szAttachFile, (PSZ) "PL")) {
    memset(pe->szAttachFile, 0, sizeof pe->szAttachFile);
    refuse(hwndDlg, kNoDataFile);
    return;
  }
  CHAR szDataFile[QRO_CCHPATH];
  strcpy(szDataFile, pe->szAttachFile);
  qroStripPath(pe->szAttachFile);
  entries.push_back(*pe);
  if (!qroWritePlList(qroApp()->szPlFile, entries)) {
    qroTrace("Create - %s cannot be written: %s\n", qroApp()->szPlFile, strerror(errno));
    DosDelete(szDataFile, 0);  // the empty file made for the entry that could not be listed
    refuse(hwndDlg, kNotWritten);
    return;
  }
  free_items(hwndDlg);
  WinSendMsg(hwndDlg, QRO_FILLPLLIST, 0, 0);
  // The new entry is the list's last: selected, so that Open opens it.
  HWND hwndList = list_of(hwndDlg);
  SHORT n = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
  if (n > 0) WinSendMsg(hwndList, LM_SELECTITEM, MPFROMSHORT(n - 1), MPFROMSHORT(TRUE));
}

void do_delete(HWND hwndDlg) {
  SHORT i = selected_item(hwndDlg);
  if (i < 0) {
    refuse(hwndDlg, kMustSelect);
    return;
  }
  CHAR szItem[81] = "";
  WinSendMsg(list_of(hwndDlg), LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof szItem), MPFROMP(szItem));
  std::string text = std::string("Confirm deletion of the ") + szItem + " Product Level";
  if (qroAsk(QRO_ASK_DELETELEVEL, HWND_DESKTOP, hwndDlg, text.c_str(), "Delete a Product-Level", 77,
             MB_YESNO | MB_MOVEABLE) != MBID_YES)
    return;
  const PLENTRY* pitem =
      (const PLENTRY*)PVOIDFROMMR(WinSendMsg(list_of(hwndDlg), LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0));
  std::vector<PLENTRY> entries;
  std::string why;
  USHORT rc = qroReadPlList(qroApp()->szPlFile, &entries, &why);
  if (rc == QRO_FILE_DAMAGED) {
    qroTrace("Delete - %s cannot be read: %s\n", qroApp()->szPlFile, why.c_str());
    refuse(hwndDlg, kNotDeleted);
    return;
  }
  if (rc == QRO_FILE_OK) {
    // The list is the file's in file order; an entry that is no longer where
    // the list shows it is not deleted blindly.
    if (!pitem || size_t(i) >= entries.size() || memcmp(&entries[size_t(i)], pitem, sizeof(PLENTRY)) != 0) {
      refuse(hwndDlg, kChanged);
      return;
    }
    PLENTRY victim = entries[size_t(i)];
    PPLOBJECT popen = qroApp()->pCurrentPL;
    if (popen && strcmp(popen->hdr.szAttachFile, victim.szAttachFile) == 0 &&
        strcmp(popen->hdr.szProduct, victim.szProduct) == 0 &&
        strcmp(popen->hdr.szLevel, victim.szLevel) == 0) {
      refuse(hwndDlg, kOpenLevel);
      return;
    }
    entries.erase(entries.begin() + i);
    if (!qroWritePlList(qroApp()->szPlFile, entries)) {
      qroTrace("Delete - %s cannot be written: %s\n", qroApp()->szPlFile, strerror(errno));
      refuse(hwndDlg, kNotWritten);
      return;
    }
    // The data file goes once the list no longer names it, and with it its
    // backup and the refused copies kept beside it.
    if (deletable(victim.szAttachFile)) {
      CHAR szFile[QRO_CCHPATH];
      data_file_of(&victim, szFile);
      qroDeleteLevelFiles(szFile);
    } else {
      qroTrace("Delete - data file '%s' left alone\n", victim.szAttachFile);
    }
  }
  free_items(hwndDlg);
  WinSendMsg(hwndDlg, QRO_FILLPLLIST, 0, 0);
}

// In hide mode the remote request's product level, or the first one, is
// opened at once; with none to open nobody could answer the dialog, so it
// ends as cancelled.
void open_requested(HWND hwndDlg) {
  HWND hwndList = list_of(hwndDlg);
  SHORT i = LIT_NONE;
  if (g_pblock->entry.szProduct[0]) {
    std::string text = std::string(g_pblock->entry.szProduct) + " - " + g_pblock->entry.szLevel;
    i = SHORT1FROMMR(WinSendMsg(hwndList, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, LIT_FIRST),
                                MPFROMP(text.c_str())));
  }
  if (i < 0) i = 0;
  if (i >= SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0))) {
    qroMessageBox(HWND_DESKTOP, hwndDlg, "There is no product level to open", "QUINTARO Error", 1,
                  MB_OK | MB_MOVEABLE);
    free_items(hwndDlg);
    WinDismissDlg(hwndDlg, FALSE);
    return;
  }
  WinSendMsg(hwndList, LM_SELECTITEM, MPFROMSHORT(i), MPFROMSHORT(TRUE));
  WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_OKBUTTON), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

MRESULT PlDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      g_pblock = (PLBLOCK*)PVOIDFROMMP(mp2);
      memset(g_pblock->entry.szAttachFile, 0, sizeof g_pblock->entry.szAttachFile);
      WinSendDlgItemMsg(hwnd, DID_PRODUCT, EM_SETTEXTLIMIT, MPFROMSHORT(QRO_CCHNAME - 1), 0);
      WinSendDlgItemMsg(hwnd, DID_LEVEL, EM_SETTEXTLIMIT, MPFROMSHORT(QRO_CCHLEVEL - 1), 0);
      WinSendMsg(hwnd, QRO_FILLPLLIST, 0, 0);
      if (qroApp()->fHide) open_requested(hwnd);
      return (MRESULT)FALSE;
    case QRO_FILLPLLIST:
      return fill_list(hwnd);
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if (code == LN_ENTER && id == DID_PLLIST) {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OKBUTTON), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
      }
      for (USHORT op = OP_OPEN; op <= OP_DELETE; ++op)
        if (id == kStates[op].idButton) set_state(hwnd, op);
      return 0;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_CANCEL:
          free_items(hwnd);
          WinDismissDlg(hwnd, FALSE);
          return 0;
        case DID_OKBUTTON:
          if (g_pblock->usOperation == OP_OPEN)
            do_open(hwnd);
          else if (g_pblock->usOperation == OP_CREATE)
            do_create(hwnd);
          else
            do_delete(hwnd);
          return 0;
        default:
          break;
      }
      break;
    case WM_DESTROY:
      free_items(hwnd);  // however the dialog ended
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

USHORT qroChooseProductLevel(PPLENTRY pentry, HWND hwndOwner) {
  PLBLOCK block;
  memset(&block, 0, sizeof block);
  if (qroApp()->fHide) block.entry = *pentry;
  PLBLOCK* pouter = g_pblock;
  USHORT rc = WinDlgBox(HWND_DESKTOP, hwndOwner, PlDlgProc, 0, 256, &block);
  g_pblock = pouter;
  if (rc != TRUE) return 0;
  *pentry = block.entry;
  return 1;
}
