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

#include <utility>
#include <vector>

#include "files.h"
#include "objects.h"
#include "platform.h"

/* ---- Records and data files ---- */
void qroNewProductLevel(PPLOBJECT* pppl, HWND hwndParent, PCSZ pszDataFile);
void qroNormaliseCase(PCASEREC pcase);
void qroSetListColors(HWND hwndList, LONG lFore, LONG lBack);
void DumpObjects(PPLOBJECT ppl);
/* Loading (step 7 of qroNewProductLevel): the saved groups and cases of the
 * data file into the object's lists. A missing file is reported in a message
 * box and gives an empty product level. A file that is there but refused
 * (damaged, or more than the lists hold) is reported the same way and gives
 * an empty product level that is read-only (fReadOnly, the reason in
 * szRefused); the file is not touched. */
void qroLoadPL(PPLOBJECT ppl, PCSZ pszDataFile);
/* The store's program-wide state back to that of a fresh start (tests; the
 * shell's qroAppReset calls it): no arranging under way. */
void qroStoreReset(void);

/* ---- Product levels ---- */
/* 1 when an entry was chosen for opening (copied into *pentry), 0 when the
 * dialog was cancelled (*pentry unchanged). */
USHORT qroChooseProductLevel(PPLENTRY pentry, HWND hwndOwner);
/* Saves the open product level when fSave is set, then releases it. */
void qroClosePL(HWND hwndClient, BOOL fSave);
/* Save (5005): writes the open product level into its data file and clears
 * Modified; the file it replaces is kept as <file>.bak (a hard link, made
 * just before the new file is renamed into place). FALSE when the file could
 * not be written (the old one stays).
 *
 * A read-only product level is saved only when the tester starts it anew:
 * a Yes/No box (window 77, "Start the Product Level Anew") says why the file
 * was refused, what is lost, and that the refused file is kept as
 * <file>.refused-<YYYYMMDD-HHMMSS>; on Yes the refused file gets that name
 * as a second link (a copy where links cannot be made), the product level
 * is read-only no more and is saved. No (hide mode's answer) writes
 * nothing: FALSE. */
BOOL qroSavePL(PPLOBJECT ppl);
/* The names a product level's data file has beside it. */
#define QRO_BACKUPSUFFIX ".bak"
#define QRO_REFUSEDSUFFIX ".refused-"
/* Deletes a product level's data file (a full name), its backup and every
 * refused copy kept beside it (dialog 256's Delete). */
void qroDeleteLevelFiles(PCSZ pszDataFile);

/* ---- Group windows and object lists ---- */
/* The list a command works on and its first selected item: TRUE when that
 * list is a list box with a selected item, with its list data, the item's
 * index and its text (*phwndList is the window looked at, also on FALSE).
 * The list is the window with the keyboard focus; while a remote command
 * runs (fRemoteCommand) it is the list the client selected in
 * (hwndRemoteList), wherever the focus is (another program may hold the
 * display's focus), and the focus only when that list is gone. */
BOOL qroGetSelection(HWND* phwndList, SHORT* psKind, SHORT* psIndex, PSZ pszName);
/* Makes the case list window of a group that has none, on the next free
 * place of the cascade below the groups list, in front (qroPlaceNewFrame). */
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

/* ---- The places of the list windows ----
 * The program's own moves of the level's list windows (the cascade,
 * Minimize All, the groups list centred, a new window, the places of a
 * file) stand between qroBeginArranging and qroEndArranging; any other move,
 * size, minimize or restore of a watched list window (qroWatchPlace) is the
 * tester's and sets the open level's fArranged. */
void qroBeginArranging(void);
void qroEndArranging(void);
void qroWatchPlace(HWND hwndList);
/* The reference height of the cascade: the y of the groups list's frame
 * when that is shown (by its own style), else the top of the main client. */
LONG qroCascadeTop(const PLOBJECT* ppl);
/* The k-th place of the cascade (k from 0): x, y, cx and cy of *pswp. */
void qroCascadePlace(const PLOBJECT* ppl, LONG k, PSWP pswp);
/* The frames that are never arranged: the groups list's, the all-cases
 * list's. */
BOOL qroIsFixedFrame(const PLOBJECT* ppl, HWND hwndFrame);
/* A new case list's frame: on the first place of the cascade below the
 * groups list that no window of the client stands on, counted from the one
 * after the last taken and round the places that fit in the client; shown
 * in front of every other window of the client. */
void qroPlaceNewFrame(const PLOBJECT* ppl, HWND hwndFrame);
/* The client's frames, front to back, each with its rank (the all-cases
 * list's left out): the z of a saved place. */
std::vector<std::pair<HWND, SHORT>> qroStackRanks(const PLOBJECT* ppl);
/* A list window's frame as it stands: its place and size (the restored ones
 * when it is minimized), minimized or not, with the rank sZ. */
void qroTakePlace(HWND hwndList, SHORT sZ, WINPLACE* pplace);
/* After an opening's layout (the first WM_SIZE's cascade): the places the
 * data file brought (the groups list's, the clipboard list's, each group's
 * window), each brought wholly onto the client (no larger than it), with
 * their saved stacking. Each place is used once. FALSE (nothing moved) when
 * the file had none. */
BOOL qroRestorePlaces(PPLOBJECT ppl);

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

#endif
