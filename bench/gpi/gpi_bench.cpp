// Graphics benchmarks, run by hand:
//   build/<dir>/bin/gpi_bench
// On the headless backend (set QUINTARO_BACKEND=x11 and DISPLAY for X):
// - painting a 200 x 142 list window's worth of text (the size the main
//   program gives its list windows), on a memory bitmap and as a window's
//   WM_PAINT through WinInvalidateRect + WinUpdateWindow, presented;
// - capturing the whole screen: one GpiBitBlt from the screen presentation
//   space into a memory bitmap, then GpiQueryBitmapBits one scan line at a
//   time, in colour and in monochrome, as a bitmap file is written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"

namespace {

char* txt(const char* s) { return const_cast<char*>(s); }

struct Mem {
  HDC dc;
  HPS ps;
  HBITMAP bm;
  Mem(int cx, int cy, USHORT bits) {
    dc = DevOpenDC(0, OD_MEMORY, txt("*"), 0, nullptr, 0);
    SIZEL page{0, 0};
    ps = GpiCreatePS(0, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER h{12, USHORT(cx), USHORT(cy), 1, bits};
    bm = GpiCreateBitmap(ps, &h, 0, nullptr, nullptr);
    GpiSetBitmap(ps, bm);
  }
  ~Mem() {
    GpiSetBitmap(ps, 0);
    GpiDeleteBitmap(bm);
    GpiDestroyPS(ps);
    DevCloseDC(dc);
  }
};

// Fills a 200 x 142 surface with lines of list items, as a list box paints.
void paint_list(HPS ps) {
  RECTL all{0, 0, 200, 142};
  WinFillRect(ps, &all, CLR_BLACK);
  FONTMETRICS fm;
  GpiQueryFontMetrics(ps, sizeof fm, &fm);
  LONG h = fm.lMaxBaselineExt + 2;
  static const char* const kItems[] = {"Login and logout",   "Save As... dialog", "Groups of cases",
                                       "Open product level", "Record a new case", "Run all groups"};
  int i = 0;
  for (LONG top = 142; top > 0; top -= h, ++i) {
    RECTL r{0, top - h, 200, top};
    WinDrawText(ps, -1, txt(kItems[i % 6]), &r, i == 2 ? CLR_BLACK : CLR_YELLOW,
                i == 2 ? CLR_YELLOW : CLR_BLACK, DT_LEFT | DT_VCENTER | DT_ERASERECT);
  }
}

void BM_PaintListOfText(benchmark::State& state) {
  Mem m(200, 142, 24);
  for (auto _ : state) {
    paint_list(m.ps);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintListOfText)->Unit(benchmark::kMicrosecond);

MRESULT ListProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  HPS ps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  paint_list(ps);
  WinEndPaint(ps);
  return 0;
}

// One desktop for the whole run, with a list window painted on it.
HWND desktop_window() {
  static HWND w = [] {
    setenv("QUINTARO_BACKEND", std::getenv("QUINTARO_BACKEND") ? std::getenv("QUINTARO_BACKEND") : "headless",
           1);
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, txt("benchlist"), ListProc, 0, 0);
    HWND h = WinCreateWindow(HWND_DESKTOP, txt("benchlist"), txt("List"), WS_VISIBLE, 100, 100, 200, 142, 0,
                             HWND_TOP, 1, nullptr, nullptr);
    WinUpdateWindow(h);
    return h;
  }();
  return w;
}

void BM_PaintWindowOfText(benchmark::State& state) {
  HWND w = desktop_window();
  for (auto _ : state) {
    WinInvalidateRect(w, nullptr, FALSE);
    WinUpdateWindow(w);
  }
}
BENCHMARK(BM_PaintWindowOfText)->Unit(benchmark::kMicrosecond);

// The source of a capture: the screen when the backend can read it, else a
// memory bitmap of the screen's size (reported in the label).
void capture(benchmark::State& state, USHORT bits, LONG rop) {
  desktop_window();
  HPS screen = WinGetScreenPS(HWND_DESKTOP);
  POINTL probe{0, 0};
  bool real = GpiQueryPel(screen, &probe) != CLR_ERROR;
  const int cx = real ? int(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)) : 1024;
  const int cy = real ? int(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)) : 768;
  Mem stand_in(cx, cy, 24);
  HPS src = real ? screen : stand_in.ps;
  if (!real) paint_list(stand_in.ps);
  Mem dst(cx, cy, bits);
  int row = ((bits * cx + 31) / 32) * 4;
  std::vector<BYTE> line(static_cast<size_t>(row));
  struct {
    BITMAPINFO bmi;
    RGB more;
  } info{};
  for (auto _ : state) {
    POINTL pts[3] = {{0, 0}, {cx, cy}, {0, 0}};
    if (GpiBitBlt(dst.ps, src, 3, pts, rop, BBO_IGNORE) != GPI_OK) {
      state.SkipWithError("GpiBitBlt failed");
      break;
    }
    info.bmi.cbFix = 12;
    info.bmi.cPlanes = 1;
    info.bmi.cBitCount = bits;
    for (LONG y = 0; y < cy; ++y) GpiQueryBitmapBits(dst.ps, y, 1, line.data(), &info.bmi);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetLabel(real ? "screen " + std::to_string(cx) + "x" + std::to_string(cy)
                      : "memory stand-in 1024x768 (no readable screen)");
  WinReleasePS(screen);
}

void BM_CaptureColour(benchmark::State& state) { capture(state, 24, ROP_SRCCOPY); }
void BM_CaptureMono(benchmark::State& state) { capture(state, 1, ROP_NOTSRCCOPY); }
BENCHMARK(BM_CaptureColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureMono)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
