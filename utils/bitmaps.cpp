// Screen bitmaps: capturing the screen or a rectangle of it, writing a
// bitmap file one scan line at a time, and comparing bitmap files.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "klvutils.h"
#include "pl_dos.h"
#include "pl_gpi.h"
#include "pl_win.h"

namespace {

// Presentation-space options of the memory presentation spaces: pels,
// micro presentation space, associated with its device context.
constexpr ULONG kMemPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;

constexpr USHORT kCreateFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG kCreateMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE;

// Tries at a free temporary name before the save gives up.
constexpr int kTempTries = 16;

// Size of the 12-byte information header and of the 26-byte file start.
constexpr ULONG kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr ULONG kFileHeaderSize = sizeof(BITMAPFILEHEADER);
static_assert(kInfoHeaderSize == 12 && kFileHeaderSize == 26, "bitmap file layout");

// A memory device context with its presentation space, both gone with it.
// A bitmap selected into the presentation space is deselected, not deleted.
class MemoryPS {
 public:
  explicit MemoryPS(HAB hab)
  {
    hdc_ = DevOpenDC(hab, OD_MEMORY, const_cast<PSZ>("*"), 0, nullptr, NULLHANDLE);
    if (!hdc_) return;
    SIZEL page{0, 0};
    hps_ = GpiCreatePS(hab, hdc_, &page, kMemPsOptions);
  }
  MemoryPS(const MemoryPS &) = delete;
  MemoryPS &operator=(const MemoryPS &) = delete;
  ~MemoryPS()
  {
    if (hps_) {
      GpiSetBitmap(hps_, NULLHANDLE);
      GpiDestroyPS(hps_);
    }
    if (hdc_) DevCloseDC(hdc_);
  }
  HPS ps() const { return hps_; }

 private:
  HDC hdc_ = NULLHANDLE;
  HPS hps_ = NULLHANDLE;
};

// The screen's presentation space, given back when it goes.
class ScreenPS {
 public:
  ScreenPS() : hps_(WinGetScreenPS(HWND_DESKTOP)) {}
  ScreenPS(const ScreenPS &) = delete;
  ScreenPS &operator=(const ScreenPS &) = delete;
  ~ScreenPS()
  {
    if (hps_) WinReleasePS(hps_);
  }
  HPS ps() const { return hps_; }

 private:
  HPS hps_;
};

// Window updates of the whole desktop held back for as long as it lives.
class VisLock {
 public:
  VisLock() : locked_(WinLockVisRegions(HWND_DESKTOP, TRUE)) {}
  VisLock(const VisLock &) = delete;
  VisLock &operator=(const VisLock &) = delete;
  ~VisLock()
  {
    if (locked_) WinLockVisRegions(HWND_DESKTOP, FALSE);
  }

 private:
  BOOL locked_;
};

// The sizes of a bitmap file's parts, as the file header states them.
struct FileLayout {
  USHORT colourTable;  // bytes; 16-bit arithmetic, so 0 from 16 bits per pel up
  ULONG rowSize;       // bytes of one scan line, a whole number of 32-bit words
  ULONG imageSize;     // rowSize * height
};

FileLayout layoutOf(const BITMAPINFOHEADER &h)
{
  FileLayout l;
  // 2^(planes * bits) entries of 3 bytes, in 16 bits: the count wraps to 0
  // for 16 and more bits per pel, and such files carry no colour table.
  const unsigned shift = unsigned(h.cPlanes) * h.cBitCount;
  const USHORT entries = shift < 16 ? USHORT(1u << shift) : USHORT(0);
  l.colourTable = USHORT(3u * entries);
  l.rowSize = ((ULONG(h.cBitCount) * h.cx + 31) / 32) * 4 * h.cPlanes;
  l.imageSize = l.rowSize * h.cy;
  return l;
}

// A file opened for writing by the layer, closed when it goes unless
// closed before.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile &) = delete;
  OutFile &operator=(const OutFile &) = delete;
  ~OutFile() { close(); }
  USHORT create(const char *name)
  {
    USHORT action = 0;
    const USHORT rc = DosOpen2(name, &hf_, &action, 0, FILE_NORMAL, kCreateFlags, kCreateMode, nullptr, 0);
    open_ = rc == NO_ERROR;
    return rc;
  }
  // Writes all of it, or reports that it could not.
  bool write(const void *p, ULONG cb)
  {
    const BYTE *b = static_cast<const BYTE *>(p);
    while (cb > 0) {
      const USHORT chunk = cb > 0xF000 ? USHORT(0xF000) : USHORT(cb);
      USHORT done = 0;
      if (DosWrite(hf_, b, chunk, &done) != NO_ERROR || done != chunk) return false;
      b += chunk;
      cb -= chunk;
    }
    return true;
  }
  // A close that fails (delayed write errors) counts as a failed write.
  bool close()
  {
    if (!open_) return true;
    open_ = false;
    return DosClose(hf_) == NO_ERROR;
  }

 private:
  HFILE hf_ = 0;
  bool open_ = false;
};

// The directory part of a file name, with its slash ("" for a bare name).
std::string directoryOf(const char *name)
{
  const char *slash = std::strrchr(name, '/');
  return slash ? std::string(name, size_t(slash - name + 1)) : std::string();
}

// Creates a new empty temporary file beside `target` and opens it; its
// name goes to `tempName`. The name is this process's own, so two saves
// at once never share one.
bool createTemp(const char *target, OutFile &out, std::string &tempName)
{
  static std::atomic<unsigned> sequence{0};
  const std::string dir = directoryOf(target);
  for (int i = 0; i < kTempTries; ++i) {
    char base[40];
    std::snprintf(base, sizeof base, "~%lx_%x.TMP", static_cast<unsigned long>(getpid()),
                  sequence.fetch_add(1, std::memory_order_relaxed));
    tempName = dir + base;
    const USHORT rc = out.create(tempName.c_str());
    if (rc == NO_ERROR) return true;
    if (rc != ERROR_OPEN_FAILED) return false;  // anything but "exists" is final
  }
  return false;
}

// Writes the file header, the colour table and every scan line of the
// bitmap selected into `ps` to `out`, reading one line at a time.
bool writeBitmap(HPS ps, const BITMAPINFOHEADER &info, OutFile &out)
{
  const FileLayout l = layoutOf(info);
  BITMAPFILEHEADER fh;
  std::memset(&fh, 0, sizeof fh);
  fh.usType = BFT_BMAP;
  fh.cbSize = kFileHeaderSize + l.colourTable + l.imageSize;
  fh.xHotspot = 0;
  fh.yHotspot = 0;
  fh.offBits = kFileHeaderSize + l.colourTable;
  fh.bmp = info;
  if (!out.write(&fh, sizeof fh)) return false;

  // The work areas: a BITMAPINFO with room for the colour table, and one
  // scan line.
  std::unique_ptr<BYTE[]> infoArea(new (std::nothrow) BYTE[kInfoHeaderSize + l.colourTable]());
  std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[l.rowSize]);
  if (!infoArea || !row) return false;
  const BITMAPINFOHEADER query{kInfoHeaderSize, info.cx, info.cy, info.cPlanes, info.cBitCount};
  std::memcpy(infoArea.get(), &query, sizeof query);
  const PBITMAPINFO bmi = reinterpret_cast<PBITMAPINFO>(infoArea.get());

  for (LONG line = 0; line < LONG(info.cy); ++line) {
    if (GpiQueryBitmapBits(ps, line, 1, row.get(), bmi) != 1) return false;
    // The colour table as the first line's query gave it, once.
    if (line == 0 && !out.write(infoArea.get() + kInfoHeaderSize, l.colourTable)) return false;
    if (!out.write(row.get(), l.rowSize)) return false;
  }
  return true;
}

}  // namespace

extern "C" {

KLVAPI HBITMAP UTL_GETPARTIALSCREENBITMAP(HAB hab, PRECTL prcl, BOOL fMono)
{
  if (!prcl) return NULLHANDLE;
  const SHORT cx = SHORT(prcl->xRight - prcl->xLeft);
  const SHORT cy = SHORT(prcl->yTop - prcl->yBottom);
  if (cx <= 0 || cy <= 0) return NULLHANDLE;

  MemoryPS mem(hab);
  if (!mem.ps()) return NULLHANDLE;
  BITMAPINFOHEADER h{kInfoHeaderSize, USHORT(cx), USHORT(cy), 1, 1};
  if (!fMono) {
    // The display's own format: the first (planes, bits per pel) pair it
    // reports.
    LONG formats[2] = {0, 0};
    if (!GpiQueryDeviceBitmapFormats(mem.ps(), 2, formats)) return NULLHANDLE;
    h.cPlanes = USHORT(formats[0]);
    h.cBitCount = USHORT(formats[1]);
  }
  const HBITMAP hbm = GpiCreateBitmap(mem.ps(), &h, 0, nullptr, nullptr);
  if (!hbm) return NULLHANDLE;
  if (GpiSetBitmap(mem.ps(), hbm) == HBM_ERROR) {
    GpiDeleteBitmap(hbm);
    return NULLHANDLE;
  }

  LONG blit = GPI_ERROR;
  {
    ScreenPS screen;
    if (screen.ps()) {
      POINTL pts[3] = {{0, 0}, {cx, cy}, {prcl->xLeft, prcl->yBottom}};
      // Monochrome captures are stored inverted, as the system's bitmap
      // files have always held them.
      const LONG rop = fMono ? ROP_NOTSRCCOPY : ROP_SRCCOPY;
      VisLock lock;
      blit = GpiBitBlt(mem.ps(), screen.ps(), 3, pts, rop, BBO_IGNORE);
    }
  }
  GpiSetBitmap(mem.ps(), NULLHANDLE);
  // A screen that could not be read gives no bitmap rather than a black one
  // that would pass for a picture of it.
  if (blit != GPI_OK) {
    GpiDeleteBitmap(hbm);
    return NULLHANDLE;
  }
  return hbm;
}

KLVAPI HBITMAP UTL_GETSCREENBITMAP(HAB hab, BOOL fMono)
{
  RECTL r{0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
  return UTL_GETPARTIALSCREENBITMAP(hab, &r, fMono);
}

KLVAPI USHORT UTL_SAVEBITMAPTOFILE(HAB hab, HBITMAP hbm, PSZ pszFile)
{
  if (!pszFile || !*pszFile) return 1;
  // A bitmap that cannot be read at all touches no file: a bad handle, more
  // than one plane, or one selected into another presentation space.
  BITMAPINFOHEADER info;
  if (!GpiQueryBitmapParameters(hbm, &info) || info.cPlanes != 1) return 1;
  MemoryPS mem(hab);
  if (!mem.ps() || GpiSetBitmap(mem.ps(), hbm) == HBM_ERROR) return 1;

  // The file is written under a temporary name beside it and put in place
  // only when complete, so no reader ever sees half a bitmap under the
  // name, not even after a crash.
  OutFile out;
  std::string temp;
  bool ok = createTemp(pszFile, out, temp);
  if (ok) {
    ok = writeBitmap(mem.ps(), info, out);
    ok = out.close() && ok;
    if (ok) {
      const USHORT rc = DosDelete(pszFile, 0);
      ok = (rc == NO_ERROR || rc == ERROR_FILE_NOT_FOUND) && DosMove(temp.c_str(), pszFile, 0) == NO_ERROR;
    }
    if (!ok) DosDelete(temp.c_str(), 0);
  }
  // A failed save leaves no file of that name: an older bitmap there must
  // not pass for the one the caller asked for.
  if (!ok) DosDelete(pszFile, 0);
  return ok ? 0 : 1;
}

KLVAPI USHORT UTL_COMPAREBITMAPFILES(PSZ pszFile1, PSZ pszFile2)
{
  return UTL_COMPAREFILES(pszFile1, pszFile2);
}

KLVAPI USHORT UTL_COMPAREBITMAPS(HBITMAP, HBITMAP)
{
  // The system compares bitmap files, never bitmaps in memory.
  return 1;
}

}  // extern "C"
