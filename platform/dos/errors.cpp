// errno -> result code, in one table.
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "dos_internal.h"

namespace pl::dos {
namespace {

struct ErrnoCode {
  int err;
  USHORT code;
};

constexpr ErrnoCode kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_HANDLE_DISK_FULL},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {EINTR, ERROR_INTERRUPT},
    {EIO, ERROR_GEN_FAILURE},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
};

}  // namespace

USHORT from_errno(int err) {
  for (const auto& e : kErrnoTable)
    if (e.err == err) return e.code;
  return ERROR_GEN_FAILURE;
}

USHORT from_errno_path(int err, const char* path) {
  if (err != ENOENT || path == nullptr) return from_errno(err);
  std::string p(path);
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  std::string dir = slash == 0 ? "/" : p.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

bool copy_out(char* buf, size_t cb, const std::string& text) {
  if (buf == nullptr || cb == 0) return text.empty();
  size_t n = text.size() < cb ? text.size() : cb - 1;
  text.copy(buf, n);
  buf[n] = '\0';
  return n == text.size();
}

}  // namespace pl::dos
