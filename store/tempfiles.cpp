// The temporary files of dead processes. Each writer names its temporary
// file after its process, so a file whose process has gone is known to be
// abandoned: nobody will ever rename it over its target. Without this they
// stay in the data directory for ever, each as large as the file it was
// meant to replace.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string_view>

#include "tempfiles.h"

namespace {

// The writers' names: prefix, [name "."], pid, separator, counter, suffix.
// Pid and counter are written as the writer's printf gives them: in its
// base, lower case, without leading zeros.
struct TempName {
  const char* pszPrefix;
  BOOL fNamed;  // the target's name comes first, up to the last "."
  char chSep;
  const char* pszSuffix;
  int base;
};
constexpr TempName kTempNames[] = {
    {".~", TRUE, '-', "", 10},      // qroWriteFileWhole: ".~%s.%ld-%u"
    {"~", FALSE, '_', ".TMP", 16},  // UTL_SAVEBITMAPTOFILE: "~%lx_%x.TMP"
};

template <typename T>
bool parse_number(std::string_view s, int base, T* pv) {
  if (s.empty() || (s[0] == '0' && s.size() > 1)) return false;
  for (char c : s)
    if (!(c >= '0' && c <= '9') && !(base == 16 && c >= 'a' && c <= 'f')) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *pv, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The pid of a temporary name, 0 when the name is none of the table's.
pid_t owner_of(std::string_view name) {
  for (const TempName& t : kTempNames) {
    std::string_view prefix = t.pszPrefix, suffix = t.pszSuffix;
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (t.fNamed) {
      size_t dot = rest.rfind('.');
      if (dot == std::string_view::npos || dot == 0) continue;
      rest = rest.substr(dot + 1);
    }
    size_t sep = rest.find(t.chSep);
    if (sep == std::string_view::npos) continue;
    pid_t pid = 0;
    uint32_t n = 0;
    if (parse_number(rest.substr(0, sep), t.base, &pid) && parse_number(rest.substr(sep + 1), t.base, &n) &&
        pid > 0)
      return pid;
  }
  return 0;
}

// Only "no such process" is death: a pid of another user's process
// (EPERM) is alive.
bool is_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

ULONG qroRemoveDeadTemps(PCSZ pszDir) {
  int dfd = open(pszDir && *pszDir ? pszDir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return 0;
  }
  ULONG removed = 0;
  while (const dirent* e = readdir(d)) {
    pid_t pid = owner_of(e->d_name);
    if (!pid || !is_gone(pid)) continue;
    // The entry itself, never what a link names; unlinkat without
    // AT_REMOVEDIR never takes a directory either.
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}
