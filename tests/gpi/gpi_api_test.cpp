// Device contexts, presentation spaces, bitmaps, their bits and blits
// between memory presentation spaces, through the C surface.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gpi_fixture.h"

using namespace gpitest;

namespace {

PSZ star() { return const_cast<PSZ>("*"); }

HBITMAP make_bitmap(int32_t cx, int32_t cy, USHORT bits) {
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), USHORT(cx), USHORT(cy), 1, bits};
  return GpiCreateBitmap(NULLHANDLE, &h, 0, nullptr, nullptr);
}

TEST(DeviceContext, MemoryOnlyAndOnePresentationSpaceAtATime) {
  EXPECT_EQ(DevOpenDC(0, 2, star(), 0, nullptr, 0), NULLHANDLE);  // not a memory device
  EXPECT_EQ(DevOpenDC(0, OD_MEMORY, const_cast<PSZ>("LPT1"), 0, nullptr, 0), NULLHANDLE);
  HDC dc = DevOpenDC(0, OD_MEMORY, star(), 0, nullptr, 0);
  ASSERT_NE(dc, NULLHANDLE);
  SIZEL page{0, 0};
  HPS ps = GpiCreatePS(0, dc, &page, 0x5008);  // PU_PELS | GPIT_MICRO | GPIA_ASSOC
  ASSERT_NE(ps, NULLHANDLE);
  EXPECT_EQ(GpiCreatePS(0, dc, &page, PU_PELS | GPIA_ASSOC), NULLHANDLE) << "already associated";
  EXPECT_EQ(DevCloseDC(dc), DEV_ERROR) << "a presentation space is still associated";
  EXPECT_EQ(GpiCreatePS(0, dc, &page, 0x000C | GPIA_NOASSOC), NULLHANDLE) << "only pel units";
  EXPECT_TRUE(GpiDestroyPS(ps));
  EXPECT_FALSE(GpiDestroyPS(ps)) << "stale handle";
  EXPECT_EQ(DevCloseDC(dc), DEV_OK);
  EXPECT_EQ(DevCloseDC(dc), DEV_ERROR);
}

TEST(DeviceContext, ScreenPresentationSpaceGoesBackOnlyThroughWinReleasePS) {
  HPS screen = WinGetScreenPS(HWND_DESKTOP);
  ASSERT_NE(screen, NULLHANDLE);
  EXPECT_FALSE(GpiDestroyPS(screen));
  RECTL r{0, 0, 10, 10};
  EXPECT_FALSE(WinFillRect(screen, &r, CLR_RED)) << "the screen is read-only";
  EXPECT_TRUE(WinReleasePS(screen));
  EXPECT_FALSE(WinReleasePS(screen));
  MemPS mem(4, 4);
  EXPECT_FALSE(WinReleasePS(mem.ps())) << "memory presentation spaces are destroyed, not released";
  EXPECT_EQ(WinGetScreenPS(77), NULLHANDLE);
}

TEST(DeviceContext, VisRegionLocksNest) {
  EXPECT_FALSE(WinLockVisRegions(HWND_DESKTOP, FALSE)) << "not locked";
  EXPECT_TRUE(WinLockVisRegions(HWND_DESKTOP, TRUE));
  EXPECT_TRUE(WinLockVisRegions(HWND_DESKTOP, TRUE));
  EXPECT_TRUE(WinLockVisRegions(HWND_DESKTOP, FALSE));
  EXPECT_TRUE(WinLockVisRegions(HWND_DESKTOP, FALSE));
  EXPECT_FALSE(WinLockVisRegions(HWND_DESKTOP, FALSE));
}

// Every call with a handle that names nothing gives its error result.
TEST(BadHandles, GiveTheDocumentedErrorResults) {
  const HPS bad = 0x2000FFFFu;  // well-formed tag, never allocated
  const HBITMAP badbm = 0x3000FFFFu;
  POINTL p{1, 1};
  RECTL r{0, 0, 1, 1};
  FONTMETRICS fm;
  BITMAPINFOHEADER h{};
  Info info(24);
  BYTE buf[16];
  LONG fmts[2];
  POINTL box[TXTBOX_COUNT];
  POINTL blit[3] = {{0, 0}, {1, 1}, {0, 0}};
  char t[] = "x";
  MemPS good(2, 2);
  struct Case {
    const char* what;
    std::function<long()> call;
    long expected;
  };
  const Case cases[] = {
      {"GpiSetColor", [&] { return GpiSetColor(bad, CLR_RED); }, FALSE},
      {"GpiQueryColor", [&] { return GpiQueryColor(bad); }, CLR_ERROR},
      {"GpiSetBackColor", [&] { return GpiSetBackColor(bad, CLR_RED); }, FALSE},
      {"GpiSetMix", [&] { return GpiSetMix(bad, FM_XOR); }, FALSE},
      {"GpiSetBackMix", [&] { return GpiSetBackMix(bad, BM_OVERPAINT); }, FALSE},
      {"GpiMove", [&] { return GpiMove(bad, &p); }, FALSE},
      {"GpiLine", [&] { return GpiLine(bad, &p); }, GPI_ERROR},
      {"GpiBox", [&] { return GpiBox(bad, DRO_FILL, &p, 0, 0); }, GPI_ERROR},
      {"GpiSetPel", [&] { return GpiSetPel(bad, &p); }, GPI_ERROR},
      {"GpiQueryPel", [&] { return GpiQueryPel(bad, &p); }, CLR_ERROR},
      {"GpiErase", [&] { return GpiErase(bad); }, FALSE},
      {"GpiCharStringAt", [&] { return GpiCharStringAt(bad, &p, 1, t); }, GPI_ERROR},
      {"GpiQueryFontMetrics", [&] { return GpiQueryFontMetrics(bad, sizeof fm, &fm); }, FALSE},
      {"GpiQueryTextBox", [&] { return GpiQueryTextBox(bad, 1, t, TXTBOX_COUNT, box); }, FALSE},
      {"GpiSetFontNameSize", [&] { return GpiSetFontNameSize(bad, "10.Helv"); }, FALSE},
      {"GpiCreateLogColorTable", [&] { return GpiCreateLogColorTable(bad, 0, LCOLF_RGB, 0, 0, nullptr); },
       FALSE},
      {"GpiSetBitmap", [&] { return long(GpiSetBitmap(bad, NULLHANDLE)); }, long(HBM_ERROR)},
      {"GpiSetBitmap bad bitmap", [&] { return long(GpiSetBitmap(good.ps(), badbm)); }, long(HBM_ERROR)},
      {"GpiDeleteBitmap", [&] { return GpiDeleteBitmap(badbm); }, FALSE},
      {"GpiQueryBitmapParameters", [&] { return GpiQueryBitmapParameters(badbm, &h); }, FALSE},
      {"GpiQueryDeviceBitmapFormats", [&] { return GpiQueryDeviceBitmapFormats(bad, 2, fmts); }, FALSE},
      {"GpiQueryBitmapBits", [&] { return GpiQueryBitmapBits(bad, 0, 1, buf, &info.bmi); }, GPI_ALTERROR},
      {"GpiSetBitmapBits", [&] { return GpiSetBitmapBits(bad, 0, 1, buf, &info.bmi); }, GPI_ALTERROR},
      {"GpiBitBlt target", [&] { return GpiBitBlt(bad, good.ps(), 3, blit, ROP_SRCCOPY, BBO_IGNORE); },
       GPI_ERROR},
      {"GpiBitBlt source", [&] { return GpiBitBlt(good.ps(), bad, 3, blit, ROP_SRCCOPY, BBO_IGNORE); },
       GPI_ERROR},
      {"GpiCreateBitmap bad ps", [&] { return long(GpiCreateBitmap(bad, &h, 0, nullptr, nullptr)); }, 0},
      {"WinDrawText", [&] { return WinDrawText(bad, -1, t, &r, CLR_BLACK, CLR_WHITE, 0); }, 0},
      {"WinFillRect", [&] { return WinFillRect(bad, &r, CLR_RED); }, FALSE},
      {"WinDrawBorder", [&] { return WinDrawBorder(bad, &r, 1, 1, CLR_RED, CLR_RED, 0); }, FALSE},
      {"WinDrawPointer bad ps", [&] { return WinDrawPointer(bad, 0, 0, 0x4000FFFFu, 0); }, FALSE},
      {"WinDrawPointer bad pointer", [&] { return WinDrawPointer(good.ps(), 0, 0, 0x4000FFFFu, 0); }, FALSE},
      {"WinDestroyPointer", [&] { return WinDestroyPointer(0x4000FFFFu); }, FALSE},
      {"WinReleasePS", [&] { return WinReleasePS(bad); }, FALSE},
      {"GpiDestroyPS", [&] { return GpiDestroyPS(bad); }, FALSE},
      {"DevCloseDC", [&] { return DevCloseDC(0x1000FFFFu); }, DEV_ERROR},
      // A handle of the wrong kind is as bad as no handle.
      {"bitmap as ps", [&] { return GpiSetColor(HPS(good.bitmap()), CLR_RED); }, FALSE},
      {"ps as bitmap", [&] { return GpiDeleteBitmap(HBITMAP(good.ps())); }, FALSE},
      // Null pointers.
      {"GpiMove null", [&] { return GpiMove(good.ps(), nullptr); }, FALSE},
      {"GpiLine null", [&] { return GpiLine(good.ps(), nullptr); }, GPI_ERROR},
      {"WinFillRect null", [&] { return WinFillRect(good.ps(), nullptr, CLR_RED); }, FALSE},
      {"WinDrawText null rect", [&] { return WinDrawText(good.ps(), -1, t, nullptr, 0, 0, 0); }, 0},
      {"WinDrawText null text", [&] { return WinDrawText(good.ps(), -1, nullptr, &r, 0, 0, 0); }, 0},
      {"GpiQueryFontMetrics null", [&] { return GpiQueryFontMetrics(good.ps(), 208, nullptr); }, FALSE},
      {"GpiQueryBitmapBits null info", [&] { return GpiQueryBitmapBits(good.ps(), 0, 1, buf, nullptr); },
       GPI_ALTERROR},
      {"GpiQueryBitmapBits null buffer",
       [&] { return GpiQueryBitmapBits(good.ps(), 0, 1, nullptr, &info.bmi); }, GPI_ALTERROR},
      {"GpiBitBlt null points", [&] { return GpiBitBlt(good.ps(), good.ps(), 3, nullptr, ROP_SRCCOPY, 0); },
       GPI_ERROR},
      {"GpiCreateBitmap null header", [&] { return long(GpiCreateBitmap(0, nullptr, 0, nullptr, nullptr)); },
       0},
      // Bad values.
      {"colour index 16", [&] { return GpiSetColor(good.ps(), 16); }, FALSE},
      {"colour -6", [&] { return GpiSetColor(good.ps(), -6); }, FALSE},
      {"mix 99", [&] { return GpiSetMix(good.ps(), 99); }, FALSE},
      {"box control 0", [&] { return GpiBox(good.ps(), 0, &p, 0, 0); }, GPI_ERROR},
      {"blit count 1", [&] { return GpiBitBlt(good.ps(), good.ps(), 1, blit, ROP_SRCCOPY, 0); }, GPI_ERROR},
      {"blit rop 0x100", [&] { return GpiBitBlt(good.ps(), good.ps(), 3, blit, 0x100, 0); }, GPI_ERROR},
      {"font name without points", [&] { return GpiSetFontNameSize(good.ps(), "Helv"); }, FALSE},
      {"font name without face", [&] { return GpiSetFontNameSize(good.ps(), "10."); }, FALSE},
      {"font of 0 points", [&] { return GpiSetFontNameSize(good.ps(), "0.Helv"); }, FALSE},
      {"WinDrawText cch -2", [&] { return WinDrawText(good.ps(), -2, t, &r, 0, 0, 0); }, 0},
      {"pointer from nothing", [&] { return long(WinCreatePointer(HWND_DESKTOP, badbm, TRUE, 0, 0)); }, 0},
      {"pointer from a colour bitmap",
       [&] { return long(WinCreatePointer(HWND_DESKTOP, good.bitmap(), TRUE, 0, 0)); }, 0},
  };
  ASSERT_TRUE(good.ok());
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(Bitmap, CreateChecksTheHeader) {
  struct Case {
    ULONG cbFix;
    int32_t cx, cy;
    USHORT planes, bits;
    bool ok;
  };
  const Case cases[] = {
      {12, 640, 480, 1, 1, true},  {12, 640, 480, 1, 24, true},      {12, 1, 1, 1, 24, true},
      {12, 0, 10, 1, 24, false},   {12, 10, 0, 1, 24, false},        {12, 10, 10, 2, 1, false},
      {12, 10, 10, 1, 8, false},   {12, 10, 10, 1, 4, false},        {11, 10, 10, 1, 24, false},
      {12, 16385, 1, 1, 1, false}, {12, 16384, 16384, 1, 24, false},  // more pels than allowed
  };
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{c.cbFix, USHORT(c.cx), USHORT(c.cy), c.planes, c.bits};
    HBITMAP bm = GpiCreateBitmap(NULLHANDLE, &h, 0, nullptr, nullptr);
    EXPECT_EQ(bm != NULLHANDLE, c.ok) << c.cx << "x" << c.cy << " planes " << c.planes << " bits " << c.bits;
    if (!bm) continue;
    BITMAPINFOHEADER q{};
    ASSERT_TRUE(GpiQueryBitmapParameters(bm, &q));
    EXPECT_EQ(q.cbFix, 12u);
    EXPECT_EQ(q.cx, c.cx);
    EXPECT_EQ(q.cy, c.cy);
    EXPECT_EQ(q.cPlanes, 1);
    EXPECT_EQ(q.cBitCount, c.bits);
    EXPECT_TRUE(GpiDeleteBitmap(bm));
  }
}

TEST(Bitmap, SelectionBelongsToOnePresentationSpace) {
  MemPS a(8, 8), b(8, 8);
  HBITMAP bm = make_bitmap(4, 4, 24);
  ASSERT_NE(bm, NULLHANDLE);
  EXPECT_EQ(GpiSetBitmap(a.ps(), bm), a.bitmap()) << "returns the bitmap selected before";
  EXPECT_EQ(GpiSetBitmap(b.ps(), bm), HBM_ERROR) << "already selected elsewhere";
  EXPECT_FALSE(GpiDeleteBitmap(bm)) << "selected bitmaps are not deleted";
  EXPECT_EQ(GpiSetBitmap(a.ps(), a.bitmap()), bm);
  EXPECT_TRUE(GpiDeleteBitmap(bm));

  // Destroying a presentation space deselects its bitmap, which lives on.
  HDC dc = DevOpenDC(0, OD_MEMORY, star(), 0, nullptr, 0);
  SIZEL page{0, 0};
  HPS ps = GpiCreatePS(0, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  HBITMAP kept = make_bitmap(4, 4, 1);
  EXPECT_EQ(GpiSetBitmap(ps, kept), NULLHANDLE);
  EXPECT_TRUE(GpiDestroyPS(ps));
  EXPECT_TRUE(DevCloseDC(dc));
  BITMAPINFOHEADER q{};
  EXPECT_TRUE(GpiQueryBitmapParameters(kept, &q));
  EXPECT_TRUE(GpiDeleteBitmap(kept));
}

TEST(Bitmap, DeviceFormatsStartWithOnePlaneOf24Bits) {
  MemPS m(1, 1);
  LONG f[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(GpiQueryDeviceBitmapFormats(m.ps(), 4, f));
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[1], 24);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 1);
  LONG two[3] = {-1, -1, -7};
  ASSERT_TRUE(GpiQueryDeviceBitmapFormats(m.ps(), 2, two));
  EXPECT_EQ(two[2], -7) << "writes no more than asked";
  EXPECT_FALSE(GpiQueryDeviceBitmapFormats(m.ps(), 0, two));
}

// A bitmap whose pels are a known pattern, written with GpiSetBitmapBits.
std::vector<BYTE> pattern_rows(int32_t cx, int32_t cy) {
  int32_t rb = row_bytes(24, cx);
  std::vector<BYTE> bits(size_t(rb) * cy, 0);
  for (int32_t y = 0; y < cy; ++y)
    for (int32_t x = 0; x < cx; ++x) {
      BYTE* p = &bits[size_t(y) * rb + 3 * x];
      p[0] = BYTE(x * 37 + y);   // blue
      p[1] = BYTE(y * 11);       // green
      p[2] = BYTE(x ^ (y * 5));  // red
    }
  return bits;
}

TEST(BitmapBits, RoundTripScanLinesFromTheBottomPaddedTo32Bits) {
  const int32_t cx = 13, cy = 5;  // 13 * 3 = 39 bytes: rows padded to 40
  MemPS m(cx, cy);
  std::vector<BYTE> in = pattern_rows(cx, cy);
  Info info(24);
  ASSERT_EQ(GpiSetBitmapBits(m.ps(), 0, cy, in.data(), &info.bmi), cy);
  std::vector<BYTE> out(in.size(), 0xEE);
  Info q(24);
  ASSERT_EQ(GpiQueryBitmapBits(m.ps(), 0, cy, out.data(), &q.bmi), cy);
  EXPECT_EQ(q.bmi.cx, cx);
  EXPECT_EQ(q.bmi.cy, cy);
  EXPECT_EQ(out, in);
  // Line 0 is the bottom row: the top-left pel is line cy-1, pel 0.
  MemPS* mp = &m;
  uint32_t top_left = mp->image().pels[0];
  const BYTE* last = &in[size_t(cy - 1) * row_bytes(24, cx)];
  EXPECT_EQ(top_left, (uint32_t(last[2]) << 16) | (uint32_t(last[1]) << 8) | last[0]);
  // The padding bytes are zero.
  EXPECT_EQ(out[39], 0);
}

TEST(BitmapBits, ScanLineRangesAreCheckedAndCut) {
  const int32_t cx = 8, cy = 6;
  MemPS m(cx, cy);
  std::vector<BYTE> buf(size_t(row_bytes(24, cx)) * 10);
  struct Case {
    LONG start, scans, expected;
  };
  const Case cases[] = {
      {0, 6, 6},
      {5, 1, 1},
      {4, 5, 2},  // cut where the bitmap ends
      {0, 0, 0},  // nothing asked, nothing given
      {-1, 1, GPI_ALTERROR},
      {6, 1, GPI_ALTERROR},
      {100, 1, GPI_ALTERROR},
      {0, -1, GPI_ALTERROR},
  };
  for (const Case& c : cases) {
    Info info(24);
    EXPECT_EQ(GpiQueryBitmapBits(m.ps(), c.start, c.scans, buf.data(), &info.bmi), c.expected)
        << "query start " << c.start << " scans " << c.scans;
    EXPECT_EQ(GpiSetBitmapBits(m.ps(), c.start, c.scans, buf.data(), &info.bmi), c.expected)
        << "set start " << c.start << " scans " << c.scans;
  }
  // Formats other than one plane of 1 or 24 bits are refused.
  for (USHORT bits : {USHORT(0), USHORT(4), USHORT(8), USHORT(32)}) {
    Info info(bits);
    EXPECT_EQ(GpiQueryBitmapBits(m.ps(), 0, 1, buf.data(), &info.bmi), GPI_ALTERROR) << bits;
  }
  Info two_planes(24);
  two_planes.bmi.cPlanes = 2;
  EXPECT_EQ(GpiQueryBitmapBits(m.ps(), 0, 1, buf.data(), &two_planes.bmi), GPI_ALTERROR);
  // No bitmap selected.
  HBITMAP bm = GpiSetBitmap(m.ps(), NULLHANDLE);
  Info info(24);
  EXPECT_EQ(GpiQueryBitmapBits(m.ps(), 0, 1, buf.data(), &info.bmi), GPI_ALTERROR);
  GpiSetBitmap(m.ps(), bm);
}

// The colour-to-monochrome rule at and around its threshold.
TEST(BitmapBits, MonochromeByLuminanceThreshold) {
  struct Case {
    uint32_t rgb;
    bool white;
  };
  const Case cases[] = {
      {0x000000, false}, {0xFFFFFF, true},  {0x808080, true},
      {0x7F7F7F, false}, {0xFF0000, false},  // luminance 76
      {0x00FF00, true},                      // 149
      {0x0000FF, false},                     // 29
      {0xFFFF00, true},                      // 225
      {0x00DA00, false},                     // 127.966: just below
      {0x00DB00, true},                      // 128.553: just above
      {0xCCCCCC, true},
  };
  // The documented formula, checked against the hand-made table too.
  auto rule = [](uint32_t v) {
    uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000 >= 128;
  };
  const int32_t n = int32_t(sizeof cases / sizeof cases[0]);
  MemPS colour(n, 1, 24);
  for (int32_t i = 0; i < n; ++i) {
    RECTL r{i, 0, i + 1, 1};
    ASSERT_TRUE(GpiCreateLogColorTable(colour.ps(), 0, LCOLF_RGB, 0, 0, nullptr));
    ASSERT_TRUE(WinFillRect(colour.ps(), &r, LONG(cases[i].rgb)));
  }
  // Read as 1 bit per pel: the colour table is black, white.
  Info info(1);
  BYTE row[8] = {};
  ASSERT_EQ(GpiQueryBitmapBits(colour.ps(), 0, 1, row, &info.bmi), 1);
  EXPECT_EQ(info.table()[0].bRed, 0);
  EXPECT_EQ(info.table()[1].bRed, 0xFF);
  EXPECT_EQ(info.table()[1].bGreen, 0xFF);
  EXPECT_EQ(info.table()[1].bBlue, 0xFF);
  // And blitted into a monochrome bitmap: the same rule.
  MemPS mono(n, 1, 1);
  POINTL pts[3] = {{0, 0}, {n, 1}, {0, 0}};
  ASSERT_EQ(GpiBitBlt(mono.ps(), colour.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  BYTE mrow[8] = {};
  Info minfo(1);
  ASSERT_EQ(GpiQueryBitmapBits(mono.ps(), 0, 1, mrow, &minfo.bmi), 1);
  for (int32_t i = 0; i < n; ++i) {
    bool bit = (row[i >> 3] >> (7 - (i & 7))) & 1;
    bool mbit = (mrow[i >> 3] >> (7 - (i & 7))) & 1;
    EXPECT_EQ(bit, rule(cases[i].rgb)) << std::hex << cases[i].rgb;
    EXPECT_EQ(mbit, rule(cases[i].rgb)) << std::hex << cases[i].rgb;
    EXPECT_EQ(bit, cases[i].white) << std::hex << cases[i].rgb;
  }
}

TEST(BitmapBits, MonochromeBitmapReadAsColourAndBack) {
  // 1-bit rows in, through a colour table whose entries are not black and
  // white: the bitmap keeps the luminance of each entry.
  const int32_t cx = 9, cy = 2;
  MemPS m(cx, cy, 1);
  Info in(1);
  in.table()[0] = RGB{0x10, 0x10, 0x10};                // dark: stored as 0
  in.table()[1] = RGB{0x00, 0xFF, 0xFF};                // yellow, light: stored as 1
  BYTE rows[8] = {0xA5, 0x80, 0, 0, 0x0F, 0x00, 0, 0};  // line 0: 1010 0101 1; line 1: 0000 1111 0
  ASSERT_EQ(GpiSetBitmapBits(m.ps(), 0, cy, rows, &in.bmi), cy);
  Info out(1);
  BYTE back[8] = {};
  ASSERT_EQ(GpiQueryBitmapBits(m.ps(), 0, cy, back, &out.bmi), cy);
  EXPECT_EQ(back[0], 0xA5);
  EXPECT_EQ(back[1], 0x80);
  EXPECT_EQ(back[4], 0x0F);
  EXPECT_EQ(back[5], 0x00);
  Image img = m.image();                               // 24 bits: 0 is black, 1 white
  EXPECT_EQ(img.pels[size_t(cx) * 1 + 0], 0xFFFFFFu);  // line 0 (bottom row), pel 0
  EXPECT_EQ(img.pels[size_t(cx) * 1 + 1], 0x000000u);
  EXPECT_EQ(img.pels[0 + 4], 0xFFFFFFu);  // line 1 (top row), pel 4
}

TEST(BitmapBits, CreateWithInitialBits) {
  const int32_t cx = 5, cy = 3;
  std::vector<BYTE> in = pattern_rows(cx, cy);
  Info info(24);
  BITMAPINFOHEADER h{12, cx, cy, 1, 24};
  HBITMAP bm = GpiCreateBitmap(NULLHANDLE, &h, CBM_INIT, in.data(), &info.bmi);
  ASSERT_NE(bm, NULLHANDLE);
  EXPECT_EQ(GpiCreateBitmap(NULLHANDLE, &h, CBM_INIT, nullptr, &info.bmi), NULLHANDLE);
  MemPS m(1, 1);
  HBITMAP old = GpiSetBitmap(m.ps(), bm);
  std::vector<BYTE> out(in.size());
  Info q(24);
  ASSERT_EQ(GpiQueryBitmapBits(m.ps(), 0, cy, out.data(), &q.bmi), cy);
  EXPECT_EQ(out, in);
  GpiSetBitmap(m.ps(), old);
  EXPECT_TRUE(GpiDeleteBitmap(bm));
}

// ---- blits between memory presentation spaces ---------------------------

class Blit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(src.ok() && dst.ok());
    std::vector<BYTE> in = pattern_rows(src.cx(), src.cy());
    Info info(24);
    ASSERT_EQ(GpiSetBitmapBits(src.ps(), 0, src.cy(), in.data(), &info.bmi), src.cy());
    dst.fill(CLR_BLUE);
    ASSERT_TRUE(GpiCreateLogColorTable(dst.ps(), 0, LCOLF_RGB, 0, 0, nullptr));
  }
  static uint32_t at(const Image& img, int32_t x, int32_t y) {  // origin bottom left
    return img.pels[size_t(img.cy - 1 - y) * img.cx + x];
  }
  MemPS src{16, 12};
  MemPS dst{20, 10};
};

TEST_F(Blit, RasterOperationsOnEveryPel) {
  struct Case {
    LONG rop;
    std::function<uint32_t(uint32_t s, uint32_t d, uint32_t p)> f;
  };
  const uint32_t kPattern = 0x123456;
  const Case cases[] = {
      {ROP_SRCCOPY, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {ROP_NOTSRCCOPY, [](uint32_t s, uint32_t, uint32_t) { return ~s & 0xFFFFFF; }},
      {ROP_SRCAND, [](uint32_t s, uint32_t d, uint32_t) { return s & d; }},
      {ROP_SRCPAINT, [](uint32_t s, uint32_t d, uint32_t) { return s | d; }},
      {ROP_SRCINVERT, [](uint32_t s, uint32_t d, uint32_t) { return s ^ d; }},
      {ROP_DSTINVERT, [](uint32_t, uint32_t d, uint32_t) { return ~d & 0xFFFFFF; }},
      {ROP_PATCOPY, [](uint32_t, uint32_t, uint32_t p) { return p; }},
      {ROP_PATINVERT, [](uint32_t, uint32_t d, uint32_t p) { return p ^ d; }},
      {ROP_MERGECOPY, [](uint32_t s, uint32_t, uint32_t p) { return p & s; }},
      {ROP_ZERO, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {ROP_ONE, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  for (const Case& c : cases) {
    dst.fill(CLR_BLUE);
    RECTL half{0, 0, 20, 5};
    WinFillRect(dst.ps(), &half, 0x00A0B0C0);
    Image before = dst.image();
    ASSERT_TRUE(GpiSetColor(dst.ps(), LONG(kPattern)));
    // Target (2, 1)-(12, 9) from source (3, 2).
    POINTL pts[3] = {{2, 1}, {12, 9}, {3, 2}};
    ASSERT_EQ(GpiBitBlt(dst.ps(), src.ps(), 3, pts, c.rop, BBO_IGNORE), GPI_OK) << c.rop;
    Image after = dst.image(), s = src.image();
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        bool inside = x >= 2 && x < 12 && y >= 1 && y < 9;
        uint32_t want = inside ? c.f(at(s, x + 1, y + 1), at(before, x, y), kPattern) : at(before, x, y);
        ASSERT_EQ(at(after, x, y), want)
            << "rop " << std::hex << c.rop << std::dec << " at " << x << "," << y;
      }
  }
}

TEST_F(Blit, SourceOutsideItsBitmapLeavesTheTargetAlone) {
  Image before = dst.image();
  POINTL pts[3] = {{0, 0}, {20, 10}, {10, 8}};  // source 10..30 x 8..18 of a 16 x 12 bitmap
  ASSERT_EQ(GpiBitBlt(dst.ps(), src.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  Image after = dst.image(), s = src.image();
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      bool has = x + 10 < 16 && y + 8 < 12;
      EXPECT_EQ(at(after, x, y), has ? at(s, x + 10, y + 8) : at(before, x, y)) << x << "," << y;
    }
}

TEST_F(Blit, TargetClippedToItsBitmap) {
  POINTL pts[3] = {{-5, -5}, {100, 100}, {0, 0}};
  ASSERT_EQ(GpiBitBlt(dst.ps(), src.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  Image after = dst.image(), s = src.image();
  EXPECT_EQ(at(after, 0, 0), at(s, 5, 5));
  EXPECT_EQ(at(after, 10, 6), at(s, 15, 11));
  EXPECT_EQ(at(after, 11, 6), 0x0000FFu) << "beyond the source's right edge";
}

TEST_F(Blit, StretchPicksTheNearestPel) {
  POINTL pts[4] = {{0, 0}, {16, 8}, {0, 0}, {8, 4}};  // twice as large
  ASSERT_EQ(GpiBitBlt(dst.ps(), src.ps(), 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  Image after = dst.image(), s = src.image();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(at(after, x, y), at(s, x / 2, y / 2)) << x << "," << y;
  POINTL empty[4] = {{0, 0}, {16, 8}, {4, 4}, {4, 8}};
  EXPECT_EQ(GpiBitBlt(dst.ps(), src.ps(), 4, empty, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
}

TEST_F(Blit, OverlappingCopyWithinOneBitmap) {
  Image before = src.image();
  POINTL pts[3] = {{2, 1}, {16, 12}, {0, 0}};  // shift up and right by (2, 1)
  ASSERT_EQ(GpiBitBlt(src.ps(), src.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  Image after = src.image();
  for (int32_t y = 1; y < 12; ++y)
    for (int32_t x = 2; x < 16; ++x) ASSERT_EQ(at(after, x, y), at(before, x - 2, y - 1)) << x << "," << y;
}

TEST_F(Blit, MonochromeSourceGivesBlackAndWhite) {
  MemPS mono(16, 12, 1);
  POINTL pts[3] = {{0, 0}, {16, 12}, {0, 0}};
  ASSERT_EQ(GpiBitBlt(mono.ps(), src.ps(), 3, pts, ROP_NOTSRCCOPY, BBO_IGNORE), GPI_OK);
  ASSERT_EQ(GpiBitBlt(dst.ps(), mono.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  Image s = src.image(), after = dst.image();
  auto light = [](uint32_t v) {
    return (299 * ((v >> 16) & 0xFF) + 587 * ((v >> 8) & 0xFF) + 114 * (v & 0xFF)) / 1000 >= 128;
  };
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 16; ++x)  // NOTSRCCOPY inverts the monochrome bit
      ASSERT_EQ(at(after, x, y), light(at(s, x, y)) ? 0x000000u : 0xFFFFFFu) << x << "," << y;
}

TEST(BlitScreen, WithoutAScreenTheBlitFails) {
  // Whatever the backend, a blit of the screen reports failure rather than
  // success when the screen cannot be read; here only the result's
  // consistency with a direct read is checked.
  MemPS m(8, 8);
  HPS screen = WinGetScreenPS(HWND_DESKTOP);
  POINTL pts[3] = {{0, 0}, {8, 8}, {0, 0}};
  LONG rc = GpiBitBlt(m.ps(), screen, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
  POINTL p{0, 0};
  LONG pel = GpiQueryPel(screen, &p);
  EXPECT_EQ(rc == GPI_OK, pel != CLR_ERROR);
  EXPECT_EQ(GpiBitBlt(screen, m.ps(), 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR) << "not a target";
  WinReleasePS(screen);
}

}  // namespace
