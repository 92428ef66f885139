// File handles: DosOpen/DosOpen2 with share modes, DosRead, DosWrite,
// DosChgFilePtr, DosClose, DosQFileInfo.
//
// Share modes between processes
// -----------------------------
// Each open handle announces what it does and what it denies with
// open-file-description locks (F_OFD_SETLK) on four marker ranges of
// kSlots bytes each, far beyond any real data (from kShareBase, near the
// largest file offset), so they never meet the byte-range locks a program
// takes on its data:
//
//   marker 0 READ    the handle reads        marker 2 DENYREAD   it denies reading
//   marker 1 WRITE   the handle writes       marker 3 DENYWRITE  it denies writing
//
// A handle that can read holds a shared lock on byte 0 of each of its
// markers (shared locks need a readable descriptor). A write-only handle
// cannot take shared locks, so it holds an exclusive lock on the first free
// byte 1..kSlots-1 of each marker; readers never use those bytes, so the
// two kinds never collide.
//
// A new open first takes its own markers, then tests (F_OFD_GETLK, an
// exclusive probe over a whole marker range, which sees every lock of every
// other open file description, in any process) the markers it conflicts
// with: reading conflicts with DENYREAD, writing with DENYWRITE, denying
// reading with READ, denying writing with WRITE. On a conflict it drops its
// markers and fails with ERROR_SHARING_VIOLATION. Because every open takes
// before it tests, of two racing opens at least the later tester sees the
// other: two conflicting handles can never both be admitted. Two racing
// opens may both see each other and back off; they retry a few times after
// a short random pause, so only a lasting conflict is reported.
//
// The locks belong to the open file description, so they vanish when the
// handle is closed or the process ends, however it ends. Descriptors are
// close-on-exec, so started programs do not inherit them. On a file system
// without these locks, share modes are not enforced (the open succeeds).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "dos_internal.h"
#include "handles.h"

namespace pl::dos {
namespace {

constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
constexpr off_t kSlots = 4096;  // concurrent write-only handles per file
enum Marker { kRead, kWrite, kDenyRead, kDenyWrite, kMarkers };
constexpr int kShareAttempts = 4;
// The retry pause is random in [0, kShareBackoffMicros).
constexpr int kShareBackoffMicros = 2000;

constexpr USHORT kAccessMask = 0x0007;
constexpr USHORT kShareMask = 0x0070;
// Locality and cache hints (0x0700, 0x1000) are accepted and ignored.
constexpr ULONG kKnownModeBits = kAccessMask | kShareMask | OPEN_FLAGS_NOINHERIT | 0x0700 | 0x1000 |
                                 OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_DASD;
constexpr USHORT kCreateAttrBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

struct ShareMode {
  USHORT share;
  bool deny_read, deny_write;
};
constexpr ShareMode kShareModes[] = {
    {OPEN_SHARE_DENYREADWRITE, true, true},
    {OPEN_SHARE_DENYWRITE, false, true},
    {OPEN_SHARE_DENYREAD, true, false},
    {OPEN_SHARE_DENYNONE, false, false},
};

struct File {
  int fd = -1;
  USHORT access = OPEN_ACCESS_READONLY;
  bool regular = true;
  ~File() {
    if (fd >= 0) close(fd);
  }
  bool can_read() const { return access != OPEN_ACCESS_WRITEONLY; }
  bool can_write() const { return access != OPEN_ACCESS_READONLY; }
};

HandleTable<File>& files() {
  // Never destroyed: handles may still be used while the process exits.
  static auto* table = new HandleTable<File>(1);
  return *table;
}

off_t marker_start(int m) { return kShareBase + m * kSlots; }

int ofd_lock(int fd, int cmd, short type, off_t start, off_t len, short* found = nullptr) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, cmd, &fl) != 0) return errno;
  if (found) *found = fl.l_type;
  return 0;
}

void drop_markers(int fd) { ofd_lock(fd, F_OFD_SETLK, F_UNLCK, kShareBase, kMarkers * kSlots); }

// 0, EAGAIN when every slot is taken, or the errno of an unsupported lock.
int take_marker(int fd, bool readable, int m) {
  if (readable) return ofd_lock(fd, F_OFD_SETLK, F_RDLCK, marker_start(m), 1);
  for (off_t slot = 1; slot < kSlots; ++slot) {
    int err = ofd_lock(fd, F_OFD_SETLK, F_WRLCK, marker_start(m) + slot, 1);
    if (err != EAGAIN && err != EACCES) return err;
  }
  return EAGAIN;
}

bool lock_unsupported(int err) { return err == EINVAL || err == ENOLCK || err == ENOTSUP; }

enum class Share { kAdmitted, kConflict, kUnsupported };

Share try_share(int fd, USHORT access, const ShareMode& mode) {
  bool reads = access != OPEN_ACCESS_WRITEONLY, writes = access != OPEN_ACCESS_READONLY;
  bool readable = reads;
  struct Want {
    bool on;
    int mine, against;
  } wants[] = {
      {reads, kRead, kDenyRead},
      {writes, kWrite, kDenyWrite},
      {mode.deny_read, kDenyRead, kRead},
      {mode.deny_write, kDenyWrite, kWrite},
  };
  for (const auto& w : wants) {
    if (!w.on) continue;
    int err = take_marker(fd, readable, w.mine);
    if (err == 0) continue;
    drop_markers(fd);
    return lock_unsupported(err) ? Share::kUnsupported : Share::kConflict;
  }
  for (const auto& w : wants) {
    if (!w.on) continue;
    short found = F_UNLCK;
    int err = ofd_lock(fd, F_OFD_GETLK, F_WRLCK, marker_start(w.against), kSlots, &found);
    if (err != 0) {
      drop_markers(fd);
      return lock_unsupported(err) ? Share::kUnsupported : Share::kConflict;
    }
    if (found != F_UNLCK) {
      drop_markers(fd);
      return Share::kConflict;
    }
  }
  return Share::kAdmitted;
}

bool acquire_share(int fd, USHORT access, const ShareMode& mode) {
  thread_local std::minstd_rand rng(std::random_device{}());
  for (int attempt = 0; attempt < kShareAttempts; ++attempt) {
    switch (try_share(fd, access, mode)) {
      case Share::kAdmitted:
      case Share::kUnsupported:
        return true;
      case Share::kConflict:
        break;
    }
    if (attempt + 1 < kShareAttempts)
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % kShareBackoffMicros));
  }
  return false;
}

void to_fdate_ftime(const struct statx_timestamp& ts, bool known, FDATE& d, FTIME& t) {
  d = FDATE{};
  t = FTIME{};
  if (!known) return;
  time_t secs = static_cast<time_t>(ts.tv_sec);
  struct tm tm;
  if (localtime_r(&secs, &tm) == nullptr) return;
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    d.day = 1;
    d.month = 1;
    return;
  }
  if (year > 1980 + 127) {
    d.year = 127;
    d.month = 12;
    d.day = 31;
    t.hours = 23;
    t.minutes = 59;
    t.twosecs = 29;
    return;
  }
  d.year = static_cast<USHORT>(year - 1980);
  d.month = static_cast<USHORT>(tm.tm_mon + 1);
  d.day = static_cast<USHORT>(tm.tm_mday);
  t.hours = static_cast<USHORT>(tm.tm_hour);
  t.minutes = static_cast<USHORT>(tm.tm_min);
  t.twosecs = static_cast<USHORT>(tm.tm_sec / 2);
}

ULONG saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(v); }

USHORT open_file(PCSZ name, PHFILE phf, PUSHORT pusAction, ULONG size, USHORT attr, USHORT flags, ULONG mode,
                 PEAOP peaop) {
  if (name == nullptr || phf == nullptr || pusAction == nullptr) return ERROR_INVALID_PARAMETER;
  if (*name == '\0') return ERROR_FILE_NOT_FOUND;
  USHORT if_exists = flags & 0x000F, if_new = flags & 0x00F0;
  if ((flags & ~0x00FFu) != 0 || if_exists > OPEN_ACTION_REPLACE_IF_EXISTS ||
      (if_new != OPEN_ACTION_FAIL_IF_NEW && if_new != OPEN_ACTION_CREATE_IF_NEW))
    return ERROR_INVALID_PARAMETER;
  if (if_exists == OPEN_ACTION_FAIL_IF_EXISTS && if_new == OPEN_ACTION_FAIL_IF_NEW)
    return ERROR_INVALID_PARAMETER;
  if ((mode & ~kKnownModeBits) != 0 || (attr & ~kCreateAttrBits) != 0) return ERROR_INVALID_PARAMETER;
  USHORT access = mode & kAccessMask;
  if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_PARAMETER;
  const ShareMode* share = nullptr;
  for (const auto& s : kShareModes)
    if (s.share == (mode & kShareMask)) share = &s;
  if (share == nullptr) return ERROR_INVALID_PARAMETER;
  if (mode & OPEN_FLAGS_DASD) return ERROR_NOT_SUPPORTED;
  if (peaop != nullptr && peaop->fpFEAList != nullptr) return ERROR_NOT_SUPPORTED;

  static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int oflags = kAccessFlags[access] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (mode & OPEN_FLAGS_WRITE_THROUGH) oflags |= O_DSYNC;
  mode_t create_mode = (attr & FILE_READONLY) ? 0444 : 0666;

  int fd = -1;
  bool created = false;
  // Open first without creating, so that the action is known exactly; a
  // file that appears between the two steps sends us round again.
  for (int round = 0; fd < 0 && round < 8; ++round) {
    fd = open(name, oflags);
    if (fd >= 0) break;
    if (errno != ENOENT) return from_errno_path(errno, name);
    if (if_new == OPEN_ACTION_FAIL_IF_NEW) {
      USHORT rc = from_errno_path(ENOENT, name);
      return rc == ERROR_PATH_NOT_FOUND ? rc : ERROR_OPEN_FAILED;
    }
    fd = open(name, oflags | O_CREAT | O_EXCL, create_mode);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST) return from_errno_path(errno, name);
  }
  if (fd < 0) return ERROR_OPEN_FAILED;
  auto file = std::make_shared<File>();
  file->fd = fd;
  file->access = access;

  struct stat st;
  if (fstat(fd, &st) != 0) return from_errno(errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  file->regular = S_ISREG(st.st_mode);
  if (!created && if_exists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

  if (!acquire_share(fd, access, *share)) {
    if (created) {
      struct stat now;
      if (stat(name, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) unlink(name);
    }
    return ERROR_SHARING_VIOLATION;
  }

  USHORT action = created ? FILE_CREATED : FILE_EXISTED;
  bool set_size = created ? size > 0 : if_exists == OPEN_ACTION_REPLACE_IF_EXISTS;
  if (set_size) {
    int tfd = fd;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A read-only handle cannot truncate; a second description of the same
    // file, opened for writing, can (with the same permission checks).
    if (!file->can_write()) tfd = open(self.c_str(), O_WRONLY | O_CLOEXEC);
    if (tfd < 0) return from_errno(errno);
    int rc = ftruncate(tfd, static_cast<off_t>(size));
    int err = errno;
    if (tfd != fd) close(tfd);
    if (rc != 0 && file->regular) return from_errno(err);
    if (!created) action = FILE_TRUNCATED;
  }

  HFILE h = files().add(file);
  if (h == 0) return ERROR_TOO_MANY_OPEN_FILES;
  *phf = h;
  *pusAction = action;
  return NO_ERROR;
}

}  // namespace

int query_status(int dirfd, const char* path, int flags, FILESTATUS& status, uint64_t& size) {
  struct statx sx;
  if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno;
  status = FILESTATUS{};
  to_fdate_ftime(sx.stx_btime, (sx.stx_mask & STATX_BTIME) != 0, status.fdateCreation, status.ftimeCreation);
  to_fdate_ftime(sx.stx_atime, true, status.fdateLastAccess, status.ftimeLastAccess);
  to_fdate_ftime(sx.stx_mtime, true, status.fdateLastWrite, status.ftimeLastWrite);
  size = sx.stx_size;
  status.cbFile = saturate(sx.stx_size);
  status.cbFileAlloc = saturate(sx.stx_blocks * 512ull);
  USHORT attr = 0;
  if (S_ISDIR(sx.stx_mode)) attr |= FILE_DIRECTORY;
  if ((sx.stx_mode & S_IWUSR) == 0) attr |= FILE_READONLY;
  status.attrFile = attr;
  return 0;
}

int file_fd(HFILE hf) {
  auto f = files().get(hf);
  return f ? f->fd : -1;
}

}  // namespace pl::dos

using pl::dos::files;

extern "C" {

PLAPI USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFSize, USHORT usAttr,
                     USHORT fsOpenFlags, USHORT fsOpenMode, ULONG) {
  return pl::dos::open_file(pszFileName, phf, pusAction, ulFSize, usAttr, fsOpenFlags, fsOpenMode, nullptr);
}

PLAPI USHORT DosOpen2(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFSize, USHORT usAttr,
                      USHORT fsOpenFlags, ULONG fsOpenMode, PEAOP peaop, ULONG) {
  return pl::dos::open_file(pszFileName, phf, pusAction, ulFSize, usAttr, fsOpenFlags, fsOpenMode, peaop);
}

PLAPI USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual) {
  auto f = files().get(hf);
  if (!f) return ERROR_INVALID_HANDLE;
  if (pcbActual == nullptr || (pBuffer == nullptr && cbRead > 0)) return ERROR_INVALID_PARAMETER;
  *pcbActual = 0;
  if (!f->can_read()) return ERROR_ACCESS_DENIED;
  auto* p = static_cast<char*>(pBuffer);
  size_t done = 0;
  while (done < cbRead) {
    ssize_t n = read(f->fd, p + done, cbRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *pcbActual = static_cast<USHORT>(done);
      return pl::dos::from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // A pipe or device gives what it has; only a file is read to the full count.
    if (!f->regular) break;
  }
  *pcbActual = static_cast<USHORT>(done);
  return NO_ERROR;
}

PLAPI USHORT DosWrite(HFILE hf, const void* pBuffer, USHORT cbWrite, PUSHORT pcbActual) {
  auto f = files().get(hf);
  if (!f) return ERROR_INVALID_HANDLE;
  if (pcbActual == nullptr || (pBuffer == nullptr && cbWrite > 0)) return ERROR_INVALID_PARAMETER;
  *pcbActual = 0;
  if (!f->can_write()) return ERROR_ACCESS_DENIED;
  auto* p = static_cast<const char*>(pBuffer);
  size_t done = 0;
  while (done < cbWrite) {
    ssize_t n = write(f->fd, p + done, cbWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *pcbActual = static_cast<USHORT>(done);
      return pl::dos::from_errno(errno);
    }
    done += static_cast<size_t>(n);
  }
  *pcbActual = static_cast<USHORT>(done);
  return NO_ERROR;
}

PLAPI USHORT DosChgFilePtr(HFILE hf, LONG lDistance, USHORT fsMethod, PULONG pulNewPtr) {
  auto f = files().get(hf);
  if (!f) return ERROR_INVALID_HANDLE;
  off_t base = 0;
  switch (fsMethod) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = lseek(f->fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      return ERROR_INVALID_PARAMETER;
  }
  if (base < 0) return pl::dos::from_errno(errno);
  long long target = static_cast<long long>(base) + lDistance;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return pl::dos::from_errno(errno);
  if (pulNewPtr) *pulNewPtr = static_cast<ULONG>(target);
  return NO_ERROR;
}

PLAPI USHORT DosClose(HFILE hf) { return files().take(hf) ? NO_ERROR : ERROR_INVALID_HANDLE; }

PLAPI USHORT DosQFileInfo(HFILE hf, USHORT usInfoLevel, PVOID pInfoBuf, USHORT cbInfoBuf) {
  auto f = files().get(hf);
  if (!f) return ERROR_INVALID_HANDLE;
  if (usInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
  if (cbInfoBuf < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  FILESTATUS st;
  uint64_t size = 0;
  int err = pl::dos::query_status(f->fd, "", AT_EMPTY_PATH, st, size);
  if (err != 0) return pl::dos::from_errno(err);
  if (size > 0xFFFFFFFFull) return ERROR_BUFFER_OVERFLOW;
  *static_cast<FILESTATUS*>(pInfoBuf) = st;
  return NO_ERROR;
}

}  // extern "C"
