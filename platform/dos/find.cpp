// File search: DosFindFirst2, DosFindFirst, DosFindNext, DosFindClose.
//
// A search reads the directory once, at DosFindFirst2, keeps the matching
// entries sorted by name, and hands them out in order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dos_internal.h"
#include "handles.h"

namespace pl::dos {
namespace {

constexpr USHORT kSpecialAttrs = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

struct Entry {
  std::string name;
  FILESTATUS status;
};

struct Search {
  std::mutex mutex;
  std::vector<Entry> entries;
  size_t next = 0;
};

HandleTable<Search>& searches() {
  static auto* table = new HandleTable<Search>(HDIR_SYSTEM + 1);
  return *table;
}

// '*' any run of characters, '?' exactly one.
bool wildcard_match(const char* pat, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || *pat == *name) {
      ++pat;
      ++name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

bool name_matches(const std::string& pattern, const std::string& name) {
  if (wildcard_match(pattern.c_str(), name.c_str())) return true;
  // "X.*" also matches "X" when it has no dot: "*.*" is every name.
  size_t n = pattern.size();
  if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return wildcard_match(pattern.substr(0, n - 2).c_str(), name.c_str());
  return false;
}

USHORT run_search(const char* file_spec, USHORT attr, Search& out) {
  std::string s(file_spec);
  auto slash = s.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : s.substr(0, slash));
  std::string pattern = slash == std::string::npos ? s : s.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    int err = errno;
    return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : from_errno(err);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(d, closedir);
  if (pattern.empty()) return ERROR_NO_MORE_FILES;
  int dfd = dirfd(d);
  while (struct dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == ".." || !name_matches(pattern, name)) continue;
    Entry e{name, {}};
    uint64_t size = 0;
    if (query_status(dfd, de->d_name, 0, e.status, size) != 0 &&
        query_status(dfd, de->d_name, AT_SYMLINK_NOFOLLOW, e.status, size) != 0)
      continue;  // vanished meanwhile
    if (name[0] == '.') e.status.attrFile |= FILE_HIDDEN;
    if ((e.status.attrFile & kSpecialAttrs & ~attr) != 0) continue;
    out.entries.push_back(std::move(e));
  }
  std::sort(out.entries.begin(), out.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out.entries.empty() ? ERROR_NO_MORE_FILES : NO_ERROR;
}

// Fills the buffer with as many entries as asked for and as fit.
USHORT hand_out(Search& s, PVOID buf, USHORT cb, PUSHORT pcount) {
  std::lock_guard lock(s.mutex);
  USHORT want = *pcount == 0 ? 1 : *pcount;
  *pcount = 0;
  if (s.next >= s.entries.size()) return ERROR_NO_MORE_FILES;
  auto* p = static_cast<char*>(buf);
  size_t used = 0;
  USHORT given = 0;
  while (given < want && s.next < s.entries.size()) {
    const Entry& e = s.entries[s.next];
    size_t size = FILEFINDBUF_SIZE(e.name.size());
    if (used + size > cb) break;
    FILEFINDBUF ff;
    memcpy(&ff, &e.status, sizeof(FILESTATUS));
    ff.cchName = static_cast<UCHAR>(e.name.size());
    memcpy(ff.achName, e.name.c_str(), e.name.size() + 1);
    memcpy(p + used, &ff, size);
    used += size;
    ++given;
    ++s.next;
  }
  *pcount = given;
  return given == 0 ? ERROR_BUFFER_OVERFLOW : NO_ERROR;
}

}  // namespace
}  // namespace pl::dos

using pl::dos::searches;

extern "C" {

PLAPI USHORT DosFindFirst2(PCSZ pszFileSpec, PHDIR phdir, USHORT usAttr, PVOID pfindbuf, USHORT cbBuf,
                           PUSHORT pcSearchCount, USHORT usInfoLevel, ULONG) {
  if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr || pcSearchCount == nullptr)
    return ERROR_INVALID_PARAMETER;
  if (usInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  HDIR requested = *phdir;
  if (requested != HDIR_CREATE && requested != HDIR_SYSTEM && !searches().get(requested))
    return ERROR_INVALID_HANDLE;
  // A new search on a standing handle ends the old one, whatever happens.
  if (requested != HDIR_CREATE) searches().take(requested);

  auto search = std::make_shared<pl::dos::Search>();
  USHORT rc = pl::dos::run_search(pszFileSpec, usAttr, *search);
  if (rc == NO_ERROR)
    rc = pl::dos::hand_out(*search, pfindbuf, cbBuf, pcSearchCount);
  else
    *pcSearchCount = 0;
  if (rc != NO_ERROR) return rc;
  if (requested == HDIR_CREATE) {
    HDIR h = searches().add(search);
    if (h == 0) return ERROR_NO_MORE_SEARCH_HANDLES;
    *phdir = h;
  } else {
    searches().put(requested, search);
  }
  return NO_ERROR;
}

PLAPI USHORT DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, USHORT usAttr, PFILEFINDBUF pfindbuf, USHORT cbBuf,
                          PUSHORT pcSearchCount, ULONG ulReserved) {
  return DosFindFirst2(pszFileSpec, phdir, usAttr, pfindbuf, cbBuf, pcSearchCount, FIL_STANDARD, ulReserved);
}

PLAPI USHORT DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearchCount) {
  auto s = searches().get(hdir);
  if (!s) return ERROR_INVALID_HANDLE;
  if (pfindbuf == nullptr || pcSearchCount == nullptr) return ERROR_INVALID_PARAMETER;
  return pl::dos::hand_out(*s, pfindbuf, cbBuf, pcSearchCount);
}

PLAPI USHORT DosFindClose(HDIR hdir) { return searches().take(hdir) ? NO_ERROR : ERROR_INVALID_HANDLE; }

}  // extern "C"
