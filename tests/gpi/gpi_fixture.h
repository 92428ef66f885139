// A memory presentation space with a bitmap selected, read back through
// GpiQueryBitmapBits: what every drawing test draws on.
#ifndef GPI_TEST_FIXTURE_H
#define GPI_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform.h"
#include "png_io.h"

namespace gpitest {

using testsupport::Image;
using testsupport::png_read;
using testsupport::png_write;

inline int32_t row_bytes(int32_t bits, int32_t cx) { return ((bits * cx + 31) / 32) * 4; }

// A BITMAPINFO with room for a 2-entry colour table.
struct Info {
  BITMAPINFO bmi;
  RGB more[1];
  explicit Info(USHORT bits = 24) {
    std::memset(this, 0, sizeof *this);
    bmi.cbFix = sizeof(BITMAPINFOHEADER);
    bmi.cPlanes = 1;
    bmi.cBitCount = bits;
  }
  RGB* table() { return &bmi.argbColor[0]; }
};

class MemPS {
 public:
  MemPS(int32_t cx, int32_t cy, USHORT bits = 24) : cx_(cx), cy_(cy) {
    dc_ = DevOpenDC(0, OD_MEMORY, const_cast<PSZ>("*"), 0, nullptr, NULLHANDLE);
    SIZEL page{0, 0};
    ps_ = GpiCreatePS(0, dc_, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), USHORT(cx), USHORT(cy), 1, bits};
    bm_ = GpiCreateBitmap(ps_, &h, 0, nullptr, nullptr);
    GpiSetBitmap(ps_, bm_);
  }
  ~MemPS() {
    GpiSetBitmap(ps_, NULLHANDLE);
    GpiDeleteBitmap(bm_);
    GpiDestroyPS(ps_);
    DevCloseDC(dc_);
  }
  MemPS(const MemPS&) = delete;
  MemPS& operator=(const MemPS&) = delete;

  bool ok() const { return dc_ && ps_ && bm_; }
  HPS ps() const { return ps_; }
  HBITMAP bitmap() const { return bm_; }
  int32_t cx() const { return cx_; }
  int32_t cy() const { return cy_; }

  void fill(LONG color) {
    RECTL r{0, 0, cx_, cy_};
    WinFillRect(ps_, &r, color);
  }

  // The whole bitmap as 0x00RRGGBB, rows top-down, read line by line.
  Image image() const {
    Image img;
    img.cx = cx_;
    img.cy = cy_;
    img.pels.assign(size_t(cx_) * cy_, 0);
    std::vector<BYTE> row(size_t(row_bytes(24, cx_)));
    Info info(24);
    for (int32_t line = 0; line < cy_; ++line) {
      if (GpiQueryBitmapBits(ps_, line, 1, row.data(), &info.bmi) != 1) {
        ADD_FAILURE() << "GpiQueryBitmapBits failed at line " << line;
        return img;
      }
      for (int32_t x = 0; x < cx_; ++x)
        img.pels[size_t(cy_ - 1 - line) * cx_ + x] =
            (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    }
    return img;
  }

  // One pel (origin bottom left), read back like image().
  uint32_t pel(LONG x, LONG y) const {
    Image img = image();
    return img.pels[size_t(cy_ - 1 - y) * cx_ + x];
  }

 private:
  int32_t cx_, cy_;
  HDC dc_ = 0;
  HPS ps_ = 0;
  HBITMAP bm_ = 0;
};

}  // namespace gpitest

#endif
