// Whole-file operations: DosCopy, DosMove, DosDelete, DosMkDir2, DosMkDir,
// DosRmDir.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos_internal.h"

namespace pl::dos {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

std::string dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies `count` bytes (or up to the end of the file) from in to out.
int copy_data(int in, int out, off_t count) {
  std::vector<char> buf(kCopyChunk);
  off_t left = count;
  while (left > 0) {
    ssize_t n = read(in, buf.data(), static_cast<size_t>(std::min<off_t>(left, kCopyChunk)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    left -= n;
  }
  return 0;
}

// Puts `from` in place at `to` without replacing an existing `to`.
int rename_noreplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot rename without replacing: a hard link fails on
  // an existing name just as atomically.
  if (link(from, to) != 0) return errno;
  unlink(from);
  return 0;
}

class Closer {
 public:
  explicit Closer(HFILE h) : h_(h) {}
  ~Closer() { DosClose(h_); }
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

 private:
  HFILE h_;
};

USHORT copy_file(const char* src, const char* dst, USHORT option) {
  struct stat st;
  if (stat(src, &st) != 0) return from_errno_path(errno, src);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  // The source is read through the layer, so its share modes hold: a file
  // that someone writes under a deny-write lock is not copied half-way.
  HFILE in = 0;
  USHORT action = 0;
  USHORT rc = DosOpen(src, &in, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, 0);
  if (rc != NO_ERROR) return rc;
  Closer close_in(in);
  int in_fd = file_fd(in);
  if (fstat(in_fd, &st) != 0) return from_errno(errno);

  if (option & DCPY_APPEND) {
    HFILE out = 0;
    rc = DosOpen(dst, &out, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                 OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, 0);
    if (rc != NO_ERROR) return rc;
    Closer close_out(out);
    int out_fd = file_fd(out);
    if (lseek(out_fd, 0, SEEK_END) < 0) return from_errno(errno);
    int err = copy_data(in_fd, out_fd, st.st_size);
    return err ? from_errno(err) : NO_ERROR;
  }

  std::string target(dst);
  std::string temp = dir_of(target) + "/.dcpy.XXXXXX";
  int out_fd = mkostemp(temp.data(), O_CLOEXEC);
  if (out_fd < 0) return from_errno_path(errno, dst);
  int err = copy_data(in_fd, out_fd, st.st_size);
  if (err == 0 && fchmod(out_fd, st.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out_fd, times);
  }
  if (close(out_fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (option & DCPY_EXISTING) {
      if (rename(temp.c_str(), dst) != 0) err = errno;
    } else {
      err = rename_noreplace(temp.c_str(), dst);
    }
  }
  if (err != 0) {
    unlink(temp.c_str());
    return from_errno_path(err, dst);
  }
  return NO_ERROR;
}

}  // namespace
}  // namespace pl::dos

using pl::dos::from_errno;
using pl::dos::from_errno_path;

extern "C" {

PLAPI USHORT DosCopy(PCSZ pszSource, PCSZ pszTarget, USHORT usOption, ULONG) {
  if (pszSource == nullptr || pszTarget == nullptr) return ERROR_INVALID_PARAMETER;
  if ((usOption & ~(DCPY_EXISTING | DCPY_APPEND)) != 0) return ERROR_INVALID_PARAMETER;
  if (*pszSource == '\0') return ERROR_FILE_NOT_FOUND;
  if (*pszTarget == '\0') return ERROR_PATH_NOT_FOUND;
  return pl::dos::copy_file(pszSource, pszTarget, usOption);
}

PLAPI USHORT DosMove(PCSZ pszOld, PCSZ pszNew, ULONG) {
  if (pszOld == nullptr || pszNew == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat st;
  if (lstat(pszOld, &st) != 0) return from_errno_path(errno, pszOld);
  int err = pl::dos::rename_noreplace(pszOld, pszNew);
  return err ? from_errno_path(err, pszNew) : NO_ERROR;
}

PLAPI USHORT DosDelete(PCSZ pszFileName, ULONG) {
  if (pszFileName == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat st;
  if (lstat(pszFileName, &st) != 0) return from_errno_path(errno, pszFileName);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  return unlink(pszFileName) == 0 ? NO_ERROR : from_errno_path(errno, pszFileName);
}

PLAPI USHORT DosMkDir2(PCSZ pszDirName, PEAOP peaop, ULONG) {
  if (pszDirName == nullptr) return ERROR_INVALID_PARAMETER;
  if (peaop != nullptr && peaop->fpFEAList != nullptr) return ERROR_NOT_SUPPORTED;
  if (*pszDirName == '\0') return ERROR_PATH_NOT_FOUND;
  if (mkdir(pszDirName, 0777) == 0) return NO_ERROR;
  return errno == ENOENT ? ERROR_PATH_NOT_FOUND : from_errno(errno);
}

PLAPI USHORT DosMkDir(PCSZ pszDirName, ULONG ulReserved) {
  return DosMkDir2(pszDirName, nullptr, ulReserved);
}

PLAPI USHORT DosRmDir(PCSZ pszDirName, ULONG) {
  if (pszDirName == nullptr) return ERROR_INVALID_PARAMETER;
  if (*pszDirName == '\0') return ERROR_PATH_NOT_FOUND;
  if (rmdir(pszDirName) == 0) return NO_ERROR;
  return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : from_errno_path(errno, pszDirName);
}

}  // extern "C"
