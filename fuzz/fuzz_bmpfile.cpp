// The bitmap file reader under the picture of a screen failure: any bytes
// as a file. What it accepts has sizes that agree with its header and
// encodes back to exactly the bytes it was read from; every pel reads; the
// comparison of the bitmap with itself finds nothing, with a copy that has
// one pel changed exactly that pel.
#include <vector>

#include "bmpfile.h"
#include "diffpic.h"
#include "fuzz_check.h"

FUZZ_ENTRY(bmpfile) {
  QroBitmap bm;
  std::string error;
  if (!qroBmpRead(data, size, bm, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(bm.cx > 0 && bm.cy > 0);
  FUZZ_CHECK(bm.cbRow == qroBmpRowSize(bm.cx, bm.cBitCount) && bm.cbRow % 4 == 0);
  FUZZ_CHECK(bm.bits.size() == size_t(bm.cbRow) * bm.cy);
  const std::vector<uint8_t> again = qroBmpEncode(bm);
  FUZZ_CHECK(again.size() == size && std::equal(again.begin(), again.end(), data));
  // Large pictures are left to the byte checks: the pel walk is for speed.
  if (size_t(bm.cx) * bm.cy > 1u << 16) return 0;
  for (unsigned y = 0; y < bm.cy; ++y)
    for (unsigned x = 0; x < bm.cx; ++x) (void)qroBmpColour(bm, x, y);
  FUZZ_CHECK(qroDiffCompare(bm, bm).cDiffer == 0);
  QroBitmap other = bm;
  const unsigned x = data[size - 1] % bm.cx, y = data[size / 2] % bm.cy;
  const size_t byte = size_t(y) * bm.cbRow + size_t(x) * bm.cBitCount / 8;
  other.bits[byte] ^= uint8_t(bm.cBitCount == 1   ? 0x80 >> (x % 8)
                              : bm.cBitCount == 4 ? (x % 2 ? 0x0F : 0xF0)
                                                  : 0x01);
  const QroDiffStats s = qroDiffCompare(bm, other);
  FUZZ_CHECK(s.cDiffer == 1 && s.xLeft == long(x) && s.yBottom == long(y) && s.xRight == long(x) + 1 &&
             s.yTop == long(y) + 1);
  return 0;
}
