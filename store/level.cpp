// The life of the open product level: building it with its list windows,
// loading its data file into its lists, saving it, closing it.
//
// A data file that is missing opens the level empty, and its first save
// makes the file. A file that is there but refused (damaged, or more than
// the lists can hold) opens the level empty and read-only: what the lists
// hold is not what the file holds, so no save writes it until the tester
// starts the product level anew, which keeps the refused file whole beside
// it first. Every save keeps the file it replaces as n.PL.bak; a save that
// fails keeps the old file whole.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "index.h"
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

// A file that is there and was not taken: the level is read-only.
void refused(PPLOBJECT ppl, PCSZ pszFile, const std::string& why) {
  ppl->fReadOnly = 1;
  snprintf(ppl->szRefused, sizeof ppl->szRefused, "%s", why.c_str());
  std::string text = "The product level's data file " + std::string(pszFile) + " cannot be read: " + why +
                     ".\nThe product level is opened empty and read-only: nothing is written to the file. "
                     "Saving asks first whether to start the product level anew, and the refused file is "
                     "then kept whole beside it.";
  qroTrace("qroLoadPL - %s\n", text.c_str());
  qroMessageBox(HWND_DESKTOP, ppl->hwndParent, text.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
}

// The data file of the open product level, with its directory.
std::string data_file(const PLOBJECT* ppl) {
  CHAR szFile[QRO_CCHPATH];
  memset(szFile, 0, sizeof szFile);
  memcpy(szFile, ppl->hdr.szAttachFile, strnlen(ppl->hdr.szAttachFile, sizeof szFile - 1));
  qroPrependPath(szFile);
  return szFile;
}

std::string bare_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole file's bytes; false (errno set) when it cannot be read whole.
bool read_bytes(const std::string& file, std::string* pbytes) {
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) pbytes->append(buf, got);
  bool whole = !ferror(f);
  fclose(f);
  if (!whole) errno = EIO;
  return whole;
}

// Keeps the refused file under a name of its own, <file>.refused-<stamp>[-n]:
// a second hard link, so the bytes stay exactly as they are (a file system
// without links gets a copy). The name it got in *pkept, empty when the file
// is gone and there is nothing to keep. False (errno set) when it cannot be
// kept.
bool keep_refused(const std::string& file, const std::string& stamp, std::string* pkept) {
  for (int n = 1; n <= 9; ++n) {
    *pkept = file + QRO_REFUSEDSUFFIX + stamp + (n > 1 ? "-" + std::to_string(n) : std::string());
    if (link(file.c_str(), pkept->c_str()) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno == ENOENT) {
      pkept->clear();
      return true;
    }
    // No links here: a copy, written whole, under a name nobody has.
    struct stat st;
    if (lstat(pkept->c_str(), &st) == 0) continue;
    std::string bytes;
    return read_bytes(file, &bytes) && qroWriteFileWhole(pkept->c_str(), bytes.data(), bytes.size());
  }
  errno = EEXIST;
  return false;
}

// The local time as the name of a refused file carries it: 20250131-235959.
std::string stamp_now() {
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  char sz[32];
  strftime(sz, sizeof sz, "%Y%m%d-%H%M%S", &tm);
  return sz;
}

// The question before a read-only product level is saved: it says what is
// lost and where the refused file is kept. On Yes the refused file is kept
// and the level is read-only no longer; FALSE when it stays as it was.
BOOL start_anew(PPLOBJECT ppl, const std::string& file) {
  std::string stamp = stamp_now();
  struct stat st;
  std::string size =
      stat(file.c_str(), &st) == 0 ? std::to_string((long long)st.st_size) + " bytes" : "it is gone";
  SHORT groups = LST_SIZE(ppl->hwndGroups), cases = LST_SIZE(ppl->hwndAllCases);
  std::string name = bare_name(file) + QRO_REFUSEDSUFFIX + stamp;
  std::string text =
      "The data file " + file + " was refused when the product level was opened: " + ppl->szRefused +
      ".\nNothing of what it holds (" + size +
      ") is in the product level. Saving starts the product level anew: the file then holds only what the "
      "product level holds now (" +
      std::to_string(groups) + " group(s), " + std::to_string(cases) +
      " case(s)), and whatever the refused file held is lost to it.\nYes keeps the refused file whole as " +
      name + " and saves the product level as it is now. No saves nothing and leaves the file as it is.";
  if (qroAsk(QRO_ASK_STARTANEW, HWND_DESKTOP, ppl->hwndParent, text.c_str(), "Start the Product Level Anew",
             77, MB_YESNO | MB_MOVEABLE) != MBID_YES) {
    qroTrace("qroSavePL - not saved: the product level is read-only, %s was refused\n", file.c_str());
    return FALSE;
  }
  std::string kept;
  if (!keep_refused(file, stamp, &kept)) {
    std::string why = "The refused data file " + file + " cannot be kept: " + strerror(errno) +
                      ".\nNothing was saved; the product level stays read-only.";
    qroTrace("qroSavePL - %s\n", why.c_str());
    qroMessageBox(HWND_DESKTOP, ppl->hwndParent, why.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
    return FALSE;
  }
  qroTrace("qroSavePL - started anew; the refused data file is kept as %s\n",
           kept.empty() ? "nothing (it is gone)" : kept.c_str());
  ppl->fReadOnly = 0;
  ppl->szRefused[0] = '\0';
  return TRUE;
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
  qroIndexList(ppl->hwndGroups);
  qroWatchPlace(ppl->hwndGroups);

  ppl->hwndAllCases = make_list(hwndParent, "Test Cases", 10, 50, 3, CLR_GREEN);
  LST_SETLISTDATA(ppl->hwndAllCases, LISTTYPE_CASES);
  qroIndexList(ppl->hwndAllCases);
  WinSetWindowPos(WinQueryWindow(ppl->hwndAllCases, QW_PARENT), HWND_BOTTOM, 0, 0, 0, 0,
                  SWP_HIDE | SWP_ZORDER);

  ppl->hwndClipboard = make_list(hwndParent, "Clipboard Cases", 10, 50, 4, CLR_YELLOW);
  qroWatchPlace(ppl->hwndClipboard);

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
    refused(ppl, pszDataFile, why);
    return;
  }
  if (!fill_from(ppl, data)) {
    empty_lists(ppl);
    refused(ppl, pszDataFile, "there is not enough memory for it");
    return;
  }
  // Stacked for the cascade that lays out a level opened without places:
  // it puts each window in front in turn, the first it takes ending at the
  // back, so the clipboard list's goes first, then the groups' windows in
  // the groups list's order. They then stand as they did when they were
  // made, the clipboard list's at the back and each group's window in front
  // of the one before, never under the clipboard list.
  HAB hab = WinQueryAnchorBlock(ppl->hwndParent);
  for (SHORT i = SHORT(LST_SIZE(ppl->hwndGroups) - 1); i >= 0; --i) {
    PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(ppl->hwndGroups, i);
    if (pg && pg->hwndCaseList && WinIsWindow(hab, pg->hwndCaseList))
      WinSetWindowPos(WinQueryWindow(pg->hwndCaseList, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  }
  WinSetWindowPos(WinQueryWindow(ppl->hwndClipboard, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  // The places wait for the opening's layout (qroRestorePlaces); a level
  // saved with places keeps them at its next save.
  ppl->placeGroups = data.placeGroups;
  ppl->placeClipboard = data.placeClipboard;
  bool fPlaces = data.placeGroups.fPresent || data.placeClipboard.fPresent;
  for (const PLDATAGROUP& g : data.groups) fPlaces = fPlaces || g.rec.place.fPresent;
  ppl->fArranged = fPlaces ? 1 : 0;
}

BOOL qroSavePL(PPLOBJECT ppl) {
  if (!ppl) return FALSE;
  std::string file = data_file(ppl);
  if (ppl->fReadOnly && !start_anew(ppl, file)) return FALSE;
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
  // The windows' places, once the tester has arranged them (or the level
  // came with them): a level never arranged is written as before places.
  std::unordered_map<HWND, SHORT> ranks;
  auto place_of = [&](HWND hwndList, WINPLACE* p) {
    *p = WINPLACE{};
    if (!ppl->fArranged || !hwndList || !WinIsWindow(hab, hwndList)) return;
    auto it = ranks.find(WinQueryWindow(hwndList, QW_PARENT));
    qroTakePlace(hwndList, it == ranks.end() ? 0 : it->second, p);
  };
  if (ppl->fArranged)
    for (auto [hwnd, z] : qroStackRanks(ppl)) ranks[hwnd] = z;
  place_of(ppl->hwndGroups, &data.placeGroups);
  place_of(ppl->hwndClipboard, &data.placeClipboard);
  for (SHORT i = 0, n = LST_SIZE(ppl->hwndGroups); i < n; ++i) {
    const GROUPREC* pg = (const GROUPREC*)LST_GETTAGDATA(ppl->hwndGroups, i);
    if (!pg) {
      qroTrace("qroSavePL - groups list item %d has no group, not saved\n", int(i));
      continue;
    }
    PLDATAGROUP g;
    g.rec = *pg;
    g.rec.hwndCaseList = 0;
    place_of(pg->hwndCaseList, &g.rec.place);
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
  std::string text;
  BOOL fBacked = FALSE;
  BOOL ok = FALSE;
  try {
    text = qroFormatPlData(data);
    ok = qroWriteFileWholeKeeping(file.c_str(), text.data(), text.size(), (file + QRO_BACKUPSUFFIX).c_str(),
                                  &fBacked);
  } catch (const std::exception&) {
    errno = ENOMEM;
  }
  if (!ok) {
    std::string msg = "The product level could not be saved to " + file + ": " + strerror(errno) +
                      ".\nThe file holds what it held before.";
    qroTrace("qroSavePL - %s\n", msg.c_str());
    qroMessageBox(HWND_DESKTOP, ppl->hwndParent, msg.c_str(), "QUINTARO Error", 1, MB_OK | MB_MOVEABLE);
    return FALSE;
  }
  if (!fBacked) qroTrace("qroSavePL - no backup %s%s: %s\n", file.c_str(), QRO_BACKUPSUFFIX, strerror(errno));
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

void qroDeleteLevelFiles(PCSZ pszDataFile) {
  if (!pszDataFile || !*pszDataFile) return;
  std::string file = pszDataFile;
  DosDelete(file.c_str(), 0);
  DosDelete((file + QRO_BACKUPSUFFIX).c_str(), 0);
  // The refused copies: <file>.refused- and a stamp of digits and dashes.
  size_t slash = file.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  std::string prefix = bare_name(file) + QRO_REFUSEDSUFFIX;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> doomed;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find_first_not_of("0123456789-", prefix.size()) != std::string::npos) continue;
    doomed.push_back(dir + name);
  }
  closedir(d);
  for (const std::string& f : doomed) DosDelete(f.c_str(), 0);
}
