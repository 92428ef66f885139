// Unique file names and file comparison, on the layer's kernel services.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "klvutils.h"
#include "pl_dos.h"

namespace {

// Search result buffer of the unique-name probe (one entry, any name of
// this system fits).
constexpr USHORT kFindBufSize = 280;

// Comparison block: the largest multiple of 4 KiB that one DosRead can ask
// for. The two buffers are the only memory the comparison uses.
constexpr USHORT kCompareBlock = 0xF000;

// Largest counter tried: names have at most four hexadecimal digits.
constexpr unsigned kMaxCounter = 0xFFFF;

constexpr USHORT kCreateFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG kCreateMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE;
constexpr USHORT kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG kOpenMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE;

// What probing one candidate name found.
enum class Probe { taken, free, error };

// Entries a name can be taken by besides normal files.
constexpr USHORT kAnyEntry = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

Probe probe(const char* name, USHORT attr) {
  HDIR hdir = HDIR_CREATE;
  USHORT count = 1;
  std::array<BYTE, kFindBufSize> found;
  const USHORT rc = DosFindFirst2(name, &hdir, attr, found.data(), kFindBufSize, &count, FIL_STANDARD, 0);
  if (rc == NO_ERROR) {
    DosFindClose(hdir);
    return Probe::taken;
  }
  return rc == ERROR_NO_MORE_FILES ? Probe::free : Probe::error;
}

// An open file handle, closed when it goes.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (open_) DosClose(hf_);
  }
  bool open(const char* name, USHORT flags, ULONG mode, ULONG size = 0) {
    USHORT action = 0;
    open_ = DosOpen2(name, &hf_, &action, size, 0, flags, mode, nullptr, 0) == NO_ERROR;
    return open_;
  }
  HFILE handle() const { return hf_; }

 private:
  HFILE hf_ = 0;
  bool open_ = false;
};

// Reads exactly cb bytes unless the file ends first; false on a read error
// or when the file delivers fewer bytes than asked.
bool read_block(HFILE hf, BYTE* buf, USHORT cb) {
  USHORT got = 0;
  while (got < cb) {
    USHORT n = 0;
    if (DosRead(hf, buf + got, static_cast<USHORT>(cb - got), &n) != NO_ERROR || n == 0) return false;
    got = static_cast<USHORT>(got + n);
  }
  return true;
}

bool file_size(HFILE hf, ULONG* size) {
  FILESTATUS fs;
  if (DosQFileInfo(hf, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return false;
  *size = fs.cbFile;
  return true;
}

}  // namespace

extern "C" {

KLVAPI PSZ UTL_UNIQUEFILENAME(PSZ pszPrefix, PSZ pszExt) {
  if (!pszPrefix || !pszExt) return nullptr;
  const size_t prefix_len = strnlen(pszPrefix, UTL_CCHFILENAME);
  const size_t ext_len = strlen(pszExt);
  for (unsigned counter = 0; counter <= kMaxCounter; ++counter) {
    char tail[8];
    const int digits = snprintf(tail, sizeof tail, "%x.", counter);
    // Never write past a file-name buffer: give up when the name would not
    // fit, leaving the buffer as it was.
    if (prefix_len + static_cast<size_t>(digits) + ext_len + 1 > UTL_CCHFILENAME) return nullptr;
    memcpy(pszPrefix + prefix_len, tail, static_cast<size_t>(digits));
    memcpy(pszPrefix + prefix_len + digits, pszExt, ext_len + 1);

    switch (probe(pszPrefix, FILE_NORMAL)) {
      case Probe::taken:
        break;
      case Probe::error:
        return nullptr;
      case Probe::free: {
        File f;
        if (f.open(pszPrefix, kCreateFlags, kCreateMode)) return pszPrefix;
        // Another process may have taken the name since the search, or a
        // directory may carry it: then try the next one. Anything else
        // (no permission, no room) fails.
        if (probe(pszPrefix, kAnyEntry) != Probe::taken) return nullptr;
        break;
      }
    }
  }
  return nullptr;
}

KLVAPI USHORT UTL_COMPAREFILES(PSZ pszFile1, PSZ pszFile2) {
  if (!pszFile1 || !pszFile2) return 0;
  File a, b;
  if (!a.open(pszFile1, kOpenFlags, kOpenMode)) return 0;
  if (!b.open(pszFile2, kOpenFlags, kOpenMode)) return 0;
  ULONG size_a = 0, size_b = 0;
  if (!file_size(a.handle(), &size_a) || !file_size(b.handle(), &size_b) || size_a != size_b) return 0;

  // Two fixed blocks, read in step; the first difference ends the work.
  auto buf_a = std::make_unique<BYTE[]>(kCompareBlock);
  auto buf_b = std::make_unique<BYTE[]>(kCompareBlock);
  for (ULONG left = size_a; left > 0;) {
    const USHORT block = left < kCompareBlock ? static_cast<USHORT>(left) : kCompareBlock;
    if (!read_block(a.handle(), buf_a.get(), block) || !read_block(b.handle(), buf_b.get(), block)) return 0;
    if (memcmp(buf_a.get(), buf_b.get(), block) != 0) return 0;
    left -= block;
  }
  return 1;
}

}  // extern "C"
