// Files written whole: every file the store writes goes to a temporary file
// beside its target, is flushed to disk and renamed over the target, and the
// directory is flushed, so that a crash, a full disk or a write refused half
// way leaves the old file or the new one, never half a file.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files.h"

namespace {

// The directory part of a path ("." for a bare name), and the bare name.
std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const void* pv, size_t cb) {
  const char* p = static_cast<const char*>(pv);
  while (cb > 0) {
    ssize_t n = write(fd, p, cb);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    cb -= size_t(n);
  }
  return true;
}

// Opens a new temporary file in the target's directory. Its name starts with
// a dot and a tilde, so that it never looks like one of the data directory's
// own files (n.PL, n.CSE, n.BMP, n.TMP ...).
int open_temp(const std::string& target, std::string* ptemp) {
  std::string dir = dir_of(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    char suffix[48];
    snprintf(suffix, sizeof suffix, ".%ld-%u", long(getpid()), counter++);
    *ptemp = (dir == "/" ? std::string("/") : dir + "/") + ".~" + base + suffix;
    int fd = open(ptemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A seam for tests: the step at which the next write fails (0: none).
int g_fail_step = 0;

bool fail_here(int step) {
  if (g_fail_step != step) return false;
  g_fail_step = 0;
  errno = ENOSPC;
  return true;
}

}  // namespace

void qroFailNextWrite(int iStep) { g_fail_step = iStep; }

BOOL qroWriteFileWhole(PCSZ pszFile, const void* pv, size_t cb) {
  if (!pszFile || !*pszFile || (!pv && cb)) {
    errno = EINVAL;
    return FALSE;
  }
  std::string target = pszFile;
  std::string temp;
  int fd = open_temp(target, &temp);
  if (fd < 0) return FALSE;

  // The new file keeps the permissions of the one it replaces.
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)fchmod(fd, st.st_mode & 07777);

  bool ok =
      !fail_here(QRO_FAIL_WRITE) && write_all(fd, pv, cb) && !fail_here(QRO_FAIL_FLUSH) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && (fail_here(QRO_FAIL_RENAME) || rename(temp.c_str(), target.c_str()) != 0)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = err;
    return FALSE;
  }
  // The rename itself reaches the disk with the directory. A file system that
  // cannot flush a directory has the new file in place all the same.
  int dfd = open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
  return TRUE;
}
