/* The test object store: product levels, groups and cases, their records,
 * their files, the list windows that hold them and the operations on them.
 *
 * Records hang on the items of list windows (tag data) and are reached only
 * through them; the store allocates and frees every record. Text fields are
 * fixed NUL-terminated buffers whose sizes include the NUL. Files of the
 * data directory are named by their bare names in the records and completed
 * with qroPrependPath just before use. */
#ifndef QRO_STORE_H
#define QRO_STORE_H

#include <stddef.h>

#include "platform.h"

/* ---- Sizes of the text fields (with the NUL) ---- */
#define QRO_CCHNAME 41 /* product, group and case names */
#define QRO_CCHLEVEL 11
#define QRO_CCHTYPE 21
#define QRO_CCHPATH 256 /* descriptions, file and directory names */
#define QRO_CCHPROGRAM 13
#define QRO_CCHDLL 9
#define QRO_CCHFUNCTION 32
#define QRO_CCHBITMAP 130
#define QRO_CBRESERVED 126

/* ---- List kinds: the list data of a list window ---- */
#define LISTTYPE_GROUPS 10
#define LISTTYPE_CASES 20

/* ---- Confirmation and screen-comparison styles (the ids of the case
 * confirmation dialog's radio buttons) ---- */
#define CONFIRM_PROGRAM 271
#define CONFIRM_DLL 272
#define CONFIRM_FILES 273
#define CONFIRM_NONE 274
#define BITMAP_MONO 279
#define BITMAP_COLOR 280
#define BITMAP_NONE 281

/* ---- Store result codes: each is the id of its message in the string
 * table ---- */
#define OBJ_OK 256
#define OBJERR_NOMEMORY 257
#define OBJERR_DUPGROUP 258
#define OBJERR_DUPCASE 259
#define OBJERR_NOCASE 260
#define OBJERR_NOGROUP 261
#define OBJERR_NOFILE 262
#define OBJERR_WRONGOBJECT 263
#define OBJERR_BADOBJECT 264
#define OBJERR_NOEXPORTDIR 266

/* An entry of the product-level list QUINTARO.PL: 308 bytes on disk, the
 * same bytes in memory. */
typedef struct _PLENTRY {
  CHAR szProduct[QRO_CCHNAME];
  CHAR szLevel[QRO_CCHLEVEL];
  CHAR szAttachFile[QRO_CCHPATH]; /* n.PL, without directory */
} PLENTRY, *PPLENTRY;
static_assert(sizeof(PLENTRY) == 308, "a PLENTRY is 308 bytes on disk");

/* The header common to product-level objects, groups and cases. */
typedef struct _OBJHEADER {
  CHAR szProduct[QRO_CCHNAME];
  CHAR szLevel[QRO_CCHLEVEL];
  CHAR szType[QRO_CCHTYPE]; /* "GROUP", "CASE", or empty */
  CHAR szName[QRO_CCHNAME];
  CHAR szDescription[QRO_CCHPATH];
  CHAR szAttachFile[QRO_CCHPATH]; /* case: n.CSE; product level: n.PL; group: empty */
  LONG lDataLength;               /* 4 for a group, 0 for a case and a product level */
} OBJHEADER, *POBJHEADER;

typedef struct _GROUPREC {
  OBJHEADER hdr;
  HWND hwndCaseList; /* 0 until the first case is put into the group */
} GROUPREC, *PGROUPREC;

typedef struct _CASEREC {
  OBJHEADER hdr;
  CHAR szConfirmProgram[QRO_CCHPROGRAM];
  CHAR szConfirmDll[QRO_CCHDLL];
  CHAR szConfirmFunction[QRO_CCHFUNCTION];
  USHORT fRecorded;
  CHAR szConfirmFile1[QRO_CCHPATH];
  CHAR szConfirmFile2[QRO_CCHPATH];
  CHAR szBitmapFile1[QRO_CCHBITMAP];
  USHORT usConfirmStyle; /* CONFIRM_* */
  USHORT usBitmapStyle;  /* BITMAP_* */
  BYTE abReserved[QRO_CBRESERVED];
} CASEREC, *PCASEREC;

/* The open product level. */
typedef struct _PLOBJECT {
  OBJHEADER hdr;
  HWND hwndParent;    /* the main client window */
  HWND hwndGroups;    /* the groups list */
  HWND hwndAllCases;  /* the hidden all-cases list */
  HWND hwndClipboard; /* the clipboard list */
  HWND hwndSelList;   /* the list window that last reported a selection */
  SHORT sSelKind;     /* its list data: 10, 20 or 0 */
  SHORT sSelIndex;    /* its first selected item, -1 at first */
  CHAR szSelName[QRO_CCHNAME];
  USHORT fModified;
  CHAR szDataVersion[6]; /* "2.20" */
} PLOBJECT, *PPLOBJECT;

/* ---- Records and data files ---- */
void qroNewProductLevel(PPLOBJECT* pppl, HWND hwndParent, PCSZ pszDataFile);
void qroNormaliseCase(PCASEREC pcase);
void qroSetListColors(HWND hwndList, LONG lFore, LONG lBack);
void DumpObjects(PPLOBJECT ppl);
/* Loading (step 7 of qroNewProductLevel): the saved groups and cases of the
 * data file into the object's lists. A missing or damaged file is reported
 * in a message box and gives an empty product level; the file is not
 * touched. */
void qroLoadPL(PPLOBJECT ppl, PCSZ pszDataFile);
/* The store's program-wide state back to that of a fresh start (tests; the
 * shell's qroAppReset calls it): the cascade offsets of case lists. */
void qroStoreReset(void);

/* ---- Product levels ---- */
/* 1 when an entry was chosen for opening (copied into *pentry), 0 when the
 * dialog was cancelled (*pentry unchanged). */
USHORT qroChooseProductLevel(PPLENTRY pentry, HWND hwndOwner);
/* Saves the open product level when fSave is set, then releases it. */
void qroClosePL(HWND hwndClient, BOOL fSave);
/* Save (5005): writes the open product level into its data file and clears
 * Modified. FALSE when the file could not be written (the old one stays). */
BOOL qroSavePL(PPLOBJECT ppl);

/* ---- Group windows and object lists ---- */
BOOL qroGetSelection(HWND* phwndList, SHORT* psKind, SHORT* psIndex, PSZ pszName);
/* Makes the case list window of a group that has none, at the next cascade
 * offset. */
void qroMakeCaseList(PPLOBJECT ppl, PGROUPREC pgroup);
void qroAddCase(PPLOBJECT ppl, PCASEREC pcase, PUSHORT pusCode);
void qroAddGroup(PPLOBJECT ppl, PGROUPREC pgroup, PUSHORT pusCode);
void qroAddCaseToGroup(PPLOBJECT ppl, PCSZ pszGroup, PCASEREC pcase, PUSHORT pusCode);
void qroUnlinkCase(PPLOBJECT ppl, PCSZ pszGroup, PCSZ pszCase, PUSHORT pusCode);
void qroRemoveCaseFromGroup(PPLOBJECT ppl, PCSZ pszGroup, PCSZ pszCase, PUSHORT pusCode);
void qroDeleteGroup(PPLOBJECT ppl, PCSZ pszGroup, PUSHORT pusCode);
PGROUPREC qroCreateGroup(PPLOBJECT ppl, const OBJHEADER* ptemplate, PUSHORT pusCode);
PCASEREC qroCreateCase(PPLOBJECT ppl, const OBJHEADER* ptemplate, PUSHORT pusCode);
void qroShowError(HWND hwndOwner, USHORT usCode);
void qroShowLists(PPLOBJECT ppl);

/* ---- Object editor, rename, clipboard, import and export ---- */
#define QRO_MODE_CREATE 1
#define QRO_MODE_CHANGE 4
extern "C" MRESULT QRO_CREATEWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
    __attribute__((visibility("default")));
BOOL qroObjectDialog(HWND hwndOwner, PVOID precord, USHORT usMode);
void qroSetCasePanel(HWND hwndDlg, BOOL fOn);
void qroCreateObject(PPLOBJECT ppl);                      /* 5001 */
void qroObjectProperties(PPLOBJECT ppl, HWND hwndClient); /* 5003 */
void qroRenameObject(PPLOBJECT ppl);                      /* 5014 */
void qroCutCopy(PPLOBJECT ppl, BOOL fCut);                /* 5011, 5012 */
void qroPaste(PPLOBJECT ppl, PUSHORT pusCode);            /* 5013 */
void qroRenameEverywhere(PPLOBJECT ppl, PCSZ pszOld, PCSZ pszNew);
void qroImport(PPLOBJECT ppl); /* 5100 */
void qroExport(PPLOBJECT ppl); /* 5101 */
void qroClearClipboard(PPLOBJECT ppl);
SHORT qroCountLists(PPLOBJECT ppl, PCSZ pszCase);

/* ---- Files written whole ----
 * Writes cb bytes to a temporary file in the target's directory, flushes it
 * to disk, renames it over pszFile and flushes the directory: the old file
 * or the new one is whole at every moment. FALSE (and errno set, the old
 * file untouched, no temporary left) when any step fails. */
BOOL qroWriteFileWhole(PCSZ pszFile, const void* pv, size_t cb);
/* Test seam: the next qroWriteFileWhole fails at the given step as a full
 * disk would (ENOSPC), the old file untouched; 0 clears it. */
#define QRO_FAIL_WRITE 1
#define QRO_FAIL_FLUSH 2
#define QRO_FAIL_RENAME 3
void qroFailNextWrite(int iStep);

#endif
