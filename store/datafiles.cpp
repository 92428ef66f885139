// The store's helpers for the files of the data directory.
#include "datafiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "klvutils.h"
#include "manifest.h"
#include "paths.h"
#include "state.h"

namespace store {

namespace {

// What a name can stand for that is not a regular file, as a message says it.
struct KIND {
  mode_t type;
  PCSZ pszIs;
};
const KIND kKinds[] = {
    {S_IFLNK, "is a symbolic link"}, {S_IFIFO, "is a FIFO"},      {S_IFCHR, "is a device"},
    {S_IFBLK, "is a device"},        {S_IFDIR, "is a directory"}, {S_IFSOCK, "is a socket"},
};

USHORT not_regular(mode_t mode, std::string* pwhy) {
  *pwhy = "is not a regular file";
  for (const KIND& k : kKinds)
    if ((mode & S_IFMT) == k.type) *pwhy = k.pszIs;
  return QRO_COPY_REFUSED;
}

USHORT failed(PCSZ what, int err, std::string* pwhy) {
  *pwhy = std::string(what) + " (" + strerror(err) + ")";
  return QRO_COPY_FAILED;
}

}  // namespace

void copy_text(PSZ dst, size_t cb, PCSZ src) { snprintf(dst, cb, "%s", src); }

void full_name(PCSZ bare, CHAR out[QRO_CCHPATH]) {
  copy_text(out, QRO_CCHPATH, bare);
  qroPrependPath(out);
}

BOOL new_data_file(PSZ dst, size_t cb, PCSZ ext) {
  CHAR path[QRO_CCHPATH];
  copy_text(path, sizeof path, qroApp()->szDataDir);
  if (!UTL_UNIQUEFILENAME(path, (PSZ)ext)) return FALSE;
  qroStripPath(path);
  copy_text(dst, cb, path);
  return TRUE;
}

BOOL copy_data_file(PCSZ fromBare, PCSZ toBare) {
  int dir = open_data_dir();
  if (dir < 0) return FALSE;
  // A replay leaves the data directory in front of a record's names; the
  // file is the data directory's of the bare name all the same.
  CHAR from[QRO_CCHPATH], to[QRO_CCHPATH];
  copy_text(from, sizeof from, fromBare);
  qroStripPath(from);
  full_name(toBare, to);
  std::string why;
  USHORT rc = copy_file_at(dir, from, to, &why);
  close(dir);
  return rc == QRO_COPY_OK;
}

void delete_data_file(PCSZ bare) {
  if (!bare[0]) return;
  CHAR path[QRO_CCHPATH];
  full_name(bare, path);
  DosDelete(path, 0);
}

int open_data_dir() {
  PCSZ dir = qroApp()->szDataDir;
  return open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

USHORT check_file_at(int dirfd, PCSZ name, std::string* pwhy) {
  if (!qroIsBareFileName(name)) {
    *pwhy = "is not the bare name of a file";
    return QRO_COPY_REFUSED;
  }
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? QRO_COPY_MISSING : failed("cannot be looked at", errno, pwhy);
  return S_ISREG(st.st_mode) ? QRO_COPY_OK : not_regular(st.st_mode, pwhy);
}

USHORT read_file_at(int dirfd, PCSZ name, size_t cbMax, std::vector<BYTE>* pbytes, std::string* pwhy) {
  pbytes->clear();
  USHORT rc = check_file_at(dirfd, name, pwhy);
  if (rc != QRO_COPY_OK) return rc;
  // What was looked at may have been replaced since: the descriptor is
  // checked again, and read from.
  int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return not_regular(S_IFLNK, pwhy);
    return errno == ENOENT ? QRO_COPY_MISSING : failed("cannot be opened", errno, pwhy);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    rc = failed("cannot be looked at", errno, pwhy);
  } else if (!S_ISREG(st.st_mode)) {
    rc = not_regular(st.st_mode, pwhy);
  } else if (uint64_t(st.st_size) > cbMax) {
    *pwhy = "is too large (" + std::to_string(st.st_size) + " bytes)";
    rc = QRO_COPY_FAILED;
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    pbytes->resize(size_t(st.st_size));
    size_t got = 0;
    bool more = false;
    for (;;) {
      BYTE past;
      bool last = got == pbytes->size();
      ssize_t n = last ? read(fd, &past, 1) : read(fd, pbytes->data() + got, pbytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) rc = failed("cannot be read", errno, pwhy);
      more = last && n > 0;
      if (n <= 0 || last) break;
      got += size_t(n);
    }
    // A file that is shorter or longer than fstat said changed while it was
    // read: what was read is not trusted.
    if (rc == QRO_COPY_OK && (got != pbytes->size() || more)) {
      *pwhy = "changed while it was read";
      rc = QRO_COPY_FAILED;
    }
  }
  close(fd);
  if (rc != QRO_COPY_OK) pbytes->clear();
  return rc;
}

USHORT copy_file_at(int dirfd, PCSZ name, PCSZ to, std::string* pwhy) {
  std::vector<BYTE> bytes;
  USHORT rc = read_file_at(dirfd, name, SIZE_MAX, &bytes, pwhy);
  if (rc != QRO_COPY_OK) return rc;
  if (!qroWriteFileWhole(to, bytes.data(), bytes.size())) return failed("could not be copied", errno, pwhy);
  return QRO_COPY_OK;
}

}  // namespace store
