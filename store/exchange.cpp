// Import and Export: groups and cases move between product levels through
// the directory EXPORT of the data directory.
//
// An exported set is a directory EXPORT/<product>-<level>[-n]: the manifest
// OBJECTS.PL, in the format of a product-level data file, holds the exported
// groups with their ordered case names and the records of their cases; the
// cases' recording and bitmap files lie beside it under the names the
// records give. A set is made in a temporary directory and renamed into
// place, so there is never half a set. Import takes the newest set, checks
// everything (names, files) before it copies anything, gives every file a
// new unique name in the data directory, and adds the groups and cases to
// the open product level.
//
// Both touch only regular files inside the set and the data directory: a
// file named by anything but a bare name, or that is a symbolic link, a
// FIFO, a device or a directory, is refused with its name, and nothing is
// copied (datafiles.h says how each file is opened and read). A set is a
// directory of EXPORT itself, not a link to one elsewhere.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "datafiles.h"
#include "index.h"
#include "klvutils.h"
#include "manifest.h"
#include "msgbox.h"
#include "plfile.h"
#include "state.h"
#include "store.h"

namespace {

constexpr const char kManifest[] = "OBJECTS.PL";
constexpr size_t kMaxManifest = 256u * 1024 * 1024;  // as for a product level's data file

std::string export_dir() { return std::string(qroApp()->szDataDir) + "EXPORT"; }

bool is_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything under the name, a dangling link included.
bool taken(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// What may stand in a directory name: letters, digits, '.', '_' and '-';
// everything else becomes '_', so no name leaves EXPORT.
std::string safe_name(PCSZ text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += ok || (c == '.' && !out.empty()) ? c : '_';
  }
  return out.empty() ? std::string("_") : out;
}

void inform(PCSZ text, PCSZ caption) {
  qroMessageBox(HWND_DESKTOP, qroApp()->hwndFrame, text, caption, 1, MB_OK | MB_MOVEABLE);
}

// What the refusals of each way say: the box's caption, and that nothing
// was done.
struct WAY {
  PCSZ pszCaption;
  PCSZ pszNothing;
};
constexpr WAY kImport = {"Import", "\nNothing was imported."};
constexpr WAY kExport = {"Export", "\nNothing was exported."};

void refuse(const WAY& way, const std::string& why) {
  inform((why + way.pszNothing).c_str(), way.pszCaption);
}

// A case's file that could not be copied: the file message when it is not
// there, as for any missing file; else its name and why. `where` follows the
// case's name ("in the import set EXPORT/...").
void refuse_file(PPLOBJECT ppl, const WAY& way, USHORT rc, const std::string& file, const CASEREC& c,
                 const std::string& where, const std::string& why) {
  if (rc == QRO_COPY_MISSING)
    qroShowError(ppl->hwndParent, OBJERR_NOFILE);
  else
    refuse(way, "The file " + file + " of the case " + c.hdr.szName + where + " " + why + ".");
}

PCASEREC case_of(PPLOBJECT ppl, PCSZ name) {
  SHORT i = qroFindName(ppl->hwndAllCases, name);
  return i < 0 ? nullptr : static_cast<PCASEREC>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndAllCases, i)));
}

// Adds a group (and a case list when it has cases) and its records' copies to
// the export data; cases once each.
void add_group(PPLOBJECT ppl, const GROUPREC& g, const std::vector<std::string>& names, PLDATA* data,
               std::set<std::string>* seen) {
  PLDATAGROUP dg{};
  dg.rec = g;
  dg.rec.hwndCaseList = NULLHANDLE;
  dg.rec.place = WINPLACE{};  // a set carries no windows: it goes into another level's
  dg.cases = names;
  data->groups.push_back(dg);
  for (const auto& n : names) {
    PCASEREC c = case_of(ppl, n.c_str());
    if (!c || !seen->insert(n).second) continue;
    CASEREC copy = *c;
    qroNormaliseCase(&copy);
    data->cases.push_back(copy);
  }
}

std::vector<std::string> items_of(HWND list, bool selectedOnly) {
  std::vector<std::string> out;
  if (!list) return out;
  CHAR name[QRO_CCHNAME];
  if (selectedOnly) {
    for (SHORT i = LST_GETSELECTION(list, LIT_FIRST); i >= 0; i = LST_GETSELECTION(list, i)) {
      LST_FINDTEXT(list, i, sizeof name, name);
      out.push_back(name);
    }
  } else {
    for (SHORT i = 0, n = LST_SIZE(list); i < n; ++i) {
      LST_FINDTEXT(list, i, sizeof name, name);
      out.push_back(name);
    }
  }
  return out;
}

// What Export takes: the selected groups when the groups list has the
// focus, the selected cases (under their group) when a case list has it,
// else every group.
void collect_export(PPLOBJECT ppl, PLDATA* data) {
  snprintf(data->szProduct, sizeof data->szProduct, "%s", ppl->hdr.szProduct);
  snprintf(data->szLevel, sizeof data->szLevel, "%s", ppl->hdr.szLevel);
  std::set<std::string> seen;
  HWND list = NULLHANDLE;
  SHORT kind = 0, index = -1;
  CHAR name[QRO_CCHNAME] = "";
  BOOL fSel = qroGetSelection(&list, &kind, &index, name);
  if (fSel && kind == LISTTYPE_CASES && list != ppl->hwndAllCases) {
    CHAR group[QRO_CCHNAME] = "";
    WinQueryWindowText(WinQueryWindow(list, QW_PARENT), sizeof group, group);
    SHORT g = qroFindName(ppl->hwndGroups, group);
    if (g >= 0) {
      const GROUPREC* rec = static_cast<const GROUPREC*>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndGroups, g)));
      add_group(ppl, *rec, items_of(list, true), data, &seen);
      return;
    }
  }
  bool selectedGroups = fSel && kind == LISTTYPE_GROUPS;
  for (const auto& gname : items_of(ppl->hwndGroups, selectedGroups)) {
    SHORT g = qroFindName(ppl->hwndGroups, gname.c_str());
    const GROUPREC* rec = static_cast<const GROUPREC*>(PVOIDFROMMP(LST_GETTAGDATA(ppl->hwndGroups, g)));
    if (rec) add_group(ppl, *rec, items_of(rec->hwndCaseList, false), data, &seen);
  }
}

void remove_tree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// The newest set under EXPORT that has a manifest; empty when there is none.
std::string newest_set() {
  std::string best;
  struct timespec bestTime {};
  std::string root = export_dir();
  DIR* d = opendir(root.c_str());
  if (!d) return best;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // A manifest that is not a regular file still makes a set, so that the
    // import names it rather than takes an older set.
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::string manifest = root + "/" + e->d_name + "/" + kManifest;
    if (lstat(manifest.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    bool newer =
        best.empty() || st.st_mtim.tv_sec > bestTime.tv_sec ||
        (st.st_mtim.tv_sec == bestTime.tv_sec && st.st_mtim.tv_nsec > bestTime.tv_nsec) ||
        (st.st_mtim.tv_sec == bestTime.tv_sec && st.st_mtim.tv_nsec == bestTime.tv_nsec && best < e->d_name);
    if (newer) {
      best = e->d_name;
      bestTime = st.st_mtim;
    }
  }
  closedir(d);
  return best;
}

// Puts one imported group into the product level: the group, then its case
// names in order (the first reference of a case brings its record).
void put_group(PPLOBJECT ppl, const PLDATAGROUP& dg, std::vector<CASEREC>& cases,
               std::set<std::string>* added) {
  PGROUPREC group = static_cast<PGROUPREC>(calloc(1, sizeof(GROUPREC)));
  if (!group) return;
  group->hdr = dg.rec.hdr;
  snprintf(group->hdr.szProduct, QRO_CCHNAME, "%s", ppl->hdr.szProduct);
  snprintf(group->hdr.szLevel, QRO_CCHLEVEL, "%s", ppl->hdr.szLevel);
  group->hdr.lDataLength = 4;
  USHORT code = OBJ_OK;
  qroAddGroup(ppl, group, &code);
  if (code != OBJ_OK) {
    free(group);
    return;
  }
  for (const auto& n : dg.cases) {
    if (added->insert(n).second) {
      for (auto& c : cases) {
        if (strcmp(c.hdr.szName, n.c_str()) != 0) continue;
        PCASEREC rec = static_cast<PCASEREC>(malloc(sizeof(CASEREC)));
        if (!rec) break;
        *rec = c;
        qroAddCaseToGroup(ppl, group->hdr.szName, rec, &code);
        if (code != OBJ_OK) free(rec);
        break;
      }
    } else {
      if (!group->hwndCaseList) qroMakeCaseList(ppl, group);
      LST_INSERT(group->hwndCaseList, LIT_END, (PSZ)n.c_str());
    }
  }
}

}  // namespace

void qroExport(PPLOBJECT ppl) {
  std::string root = export_dir();
  if (!is_dir(root)) {
    qroShowError(ppl->hwndParent, OBJERR_NOEXPORTDIR);
    return;
  }
  PLDATA data{};
  collect_export(ppl, &data);
  std::string base = safe_name(ppl->hdr.szProduct) + "-" + safe_name(ppl->hdr.szLevel);
  std::string name = base;
  for (int n = 2; taken(root + "/" + name); ++n) name = base + "-" + std::to_string(n);

  std::string tmpl = root + "/.export-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    qroShowError(ppl->hwndParent, OBJERR_NOEXPORTDIR);
    return;
  }
  std::string tmp = buf.data();
  int datadir = store::open_data_dir();
  bool ok = datadir >= 0, told = false;
  for (const auto& c : data.cases) {
    for (const auto& f : qroCaseFiles(c)) {
      if (!ok) break;
      std::string why;
      USHORT rc = store::copy_file_at(datadir, f.c_str(), (tmp + "/" + f).c_str(), &why);
      if (rc != QRO_COPY_OK) {
        refuse_file(ppl, kExport, rc, f, c, "", why);
        ok = false;
        told = true;
      }
    }
  }
  if (datadir >= 0) close(datadir);
  ok = ok && qroWritePlData((tmp + "/" + kManifest).c_str(), data);
  if (!ok || rename(tmp.c_str(), (root + "/" + name).c_str()) != 0) {
    remove_tree(tmp);
    if (!told) qroShowError(ppl->hwndParent, OBJERR_NOFILE);
    return;
  }
  std::string text = "Exported " + std::to_string(data.groups.size()) + " group(s) and " +
                     std::to_string(data.cases.size()) + " case(s) to EXPORT/" + name;
  inform(text.c_str(), "Export");
}

void qroImport(PPLOBJECT ppl) {
  std::string root = export_dir();
  if (!is_dir(root)) {
    qroShowError(ppl->hwndParent, OBJERR_NOEXPORTDIR);
    return;
  }
  std::string set = newest_set();
  if (set.empty()) {
    qroShowError(ppl->hwndParent, OBJERR_NOFILE);
    return;
  }
  const std::string where = " in the import set EXPORT/" + set;
  const std::string manifest = "The import manifest EXPORT/" + set + "/" + kManifest;
  int setdir = open((root + "/" + set).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (setdir < 0) {
    qroShowError(ppl->hwndParent, OBJERR_NOFILE);
    return;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{setdir};
  std::vector<BYTE> bytes;
  std::string why;
  USHORT rc = store::read_file_at(setdir, kManifest, kMaxManifest, &bytes, &why);
  if (rc != QRO_COPY_OK) {
    refuse(kImport, manifest + " " + (rc == QRO_COPY_MISSING ? std::string("is not there") : why) + ".");
    return;
  }
  PLDATA data{};
  rc = qroParseManifest(std::string(bytes.begin(), bytes.end()), &data, &why);
  if (rc == QRO_FILE_DAMAGED) {
    refuse(kImport, manifest + " is damaged: " + why);
    return;
  }
  if (rc != QRO_FILE_OK) {
    refuse(kImport, manifest + " " + why + ".");
    return;
  }
  // Everything is checked before anything is copied.
  for (const auto& g : data.groups) {
    if (qroFindName(ppl->hwndGroups, g.rec.hdr.szName) >= 0) {
      qroShowError(ppl->hwndParent, OBJERR_DUPGROUP);
      return;
    }
  }
  for (const auto& c : data.cases) {
    if (case_of(ppl, c.hdr.szName)) {
      qroShowError(ppl->hwndParent, OBJERR_DUPCASE);
      return;
    }
    for (const auto& f : qroCaseFiles(c)) {
      rc = store::check_file_at(setdir, f.c_str(), &why);
      if (rc != QRO_COPY_OK) {
        refuse_file(ppl, kImport, rc, f, c, where, why);
        return;
      }
    }
  }
  // New unique names in the data directory; on any failure the files made so
  // far go again and nothing is added.
  std::vector<std::string> made;
  bool ok = true, told = false;
  for (auto& c : data.cases) {
    struct {
      PSZ field;
      size_t cb;
      PCSZ ext;
    } slots[] = {
        {c.hdr.szAttachFile, sizeof c.hdr.szAttachFile, "CSE"},
        {c.szBitmapFile1, sizeof c.szBitmapFile1, "BMP"},
    };
    std::vector<std::string> files = qroCaseFiles(c);
    for (auto& s : slots) {
      if (!s.field[0]) continue;
      bool named = false;
      for (const auto& f : files) named = named || f == s.field;
      if (!named) {
        s.field[0] = 0;  // a name whose file the case does not use is not carried over
        continue;
      }
      std::string from = s.field;
      if (!store::new_data_file(s.field, s.cb, s.ext)) {
        ok = false;
        break;
      }
      made.push_back(s.field);
      CHAR to[QRO_CCHPATH];
      store::full_name(s.field, to);
      // Checked above, but it may have been replaced since.
      rc = store::copy_file_at(setdir, from.c_str(), to, &why);
      if (rc != QRO_COPY_OK) {
        refuse_file(ppl, kImport, rc, from, c, where, why);
        ok = false;
        told = true;
        break;
      }
    }
    snprintf(c.hdr.szProduct, QRO_CCHNAME, "%s", ppl->hdr.szProduct);
    snprintf(c.hdr.szLevel, QRO_CCHLEVEL, "%s", ppl->hdr.szLevel);
    if (!ok) break;
  }
  if (!ok) {
    for (const auto& f : made) store::delete_data_file(f.c_str());
    if (!told) qroShowError(ppl->hwndParent, OBJERR_NOFILE);
    return;
  }
  std::set<std::string> added;
  for (const auto& g : data.groups) put_group(ppl, g, data.cases, &added);
  for (auto& c : data.cases) {
    if (added.count(c.hdr.szName)) continue;
    PCASEREC rec = static_cast<PCASEREC>(malloc(sizeof(CASEREC)));
    if (!rec) continue;
    *rec = c;
    USHORT code = OBJ_OK;
    qroAddCase(ppl, rec, &code);
    if (code != OBJ_OK) free(rec);
  }
  ppl->fModified = 1;
  std::string text = "Imported " + std::to_string(data.groups.size()) + " group(s) and " +
                     std::to_string(data.cases.size()) + " case(s) from EXPORT/" + set;
  inform(text.c_str(), "Import");
}
