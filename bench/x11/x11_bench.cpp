// Benchmarks of the layer on X, run by hand on a private Xvfb that the
// program starts itself (build/<dir>/bin/x11_bench):
//
//   ReplayHook/<gap>/<load>   1,000 events (pointer moves, key presses and
//                         releases) played by a journal playback hook with
//                         20 ms and 4 ms gaps, through the layer's playback
//                         pump (WinSetHook, WinGetMsg loop); their arrival is
//                         observed on a RECORD connection of the benchmark's
//                         own. Gap error p50/p99/max (ms), total drift (%),
//                         whether every event arrived in order. load 1: every
//                         core is kept busy for the run (stress-ng --cpu N,
//                         N = cores; a spinning thread per core of our own
//                         when stress-ng is missing).
//   ReplayXtest/<gap>/<load>  the reference: the same events sent with plain
//                         XTEST on an absolute schedule (clock_nanosleep to
//                         each event's due time) on a connection of its own.
//   ReplayBackend/20, /4  the same paced by hand on the backend's wait and
//                         injection alone, to tell the two apart.
//   StormCapture/<rate>   moves injected by another client at <rate> events
//                         per second (0: as fast as it can), captured by the
//                         layer's journal record hook: events per second, lost.
//   FullScreenCapture     read_screen of the whole 1024 x 768 screen.
//   CaptureIntoBitmap     GpiBitBlt of the screen presentation space into a
//                         24-bit memory bitmap, as a colour capture is made.
//   UtlGetScreenBitmap    the system's own colour capture (UTL_GETSCREENBITMAP).
//
// Targets: gap error p99 <= 1 ms, drift <= 0.1 % (quiet); drift <= 0.5 % at
// 20 ms and <= 2 % at 4 ms under load; none lost at 2,000/s.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/x11/x11_table.h"
#include "klvutils.h"
#include "platform.h"
#include "xvfb_bench.h"

namespace {

using benchx::now_ns;
using benchx::percentile;
using benchx::Xvfb;

constexpr int kEvents = 1000;
constexpr int kStormEvents = 10000;

// Watches the server's device events on a RECORD connection of its own and
// stamps their arrival. A full-screen window that wants pointer and key
// events stands for the application under test: the server then sends
// output at every event, which is what flushes RECORD's buffer (as it does
// on a desktop where someone listens). Its events are read and dropped: a
// client that stops reading makes the server hold back recorded events of
// other clients once its own output backs up.
class Observer {
 public:
  struct Arrival {
    uint64_t ns;
    uint32_t server_ms;
    int x;
    int type;         // MotionNotify, KeyPress, KeyRelease
    unsigned detail;  // keycode
  };
  bool start(const char* name) {
    ctl_ = XOpenDisplay(name);
    data_ = XOpenDisplay(name);
    listen_ = XOpenDisplay(name);
    if (!ctl_ || !data_ || !listen_) return false;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = PointerMotionMask | KeyPressMask | KeyReleaseMask | ButtonPressMask;
    listener_ = XCreateWindow(listen_, DefaultRootWindow(listen_), 0, 0, 1024, 768, 0, 0, InputOnly,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapWindow(listen_, listener_);
    XSync(listen_, False);
    drain_ = std::thread([this] {
      while (!stop_) {
        pollfd p{ConnectionNumber(listen_), POLLIN, 0};
        poll(&p, 1, 50);
        while (XPending(listen_)) {
          XEvent e;
          XNextEvent(listen_, &e);
        }
      }
    });
    XRecordRange* r = XRecordAllocRange();
    r->device_events.first = KeyPress;
    r->device_events.last = MotionNotify;
    XRecordClientSpec all = XRecordAllClients;
    ctx_ = XRecordCreateContext(ctl_, 0, &all, 1, &r, 1);
    XFree(r);
    XSync(ctl_, False);
    reader_ =
        std::thread([this] { XRecordEnableContext(data_, ctx_, on_data, reinterpret_cast<XPointer>(this)); });
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(5), [this] { return started_; });
  }
  void stop() {
    XRecordDisableContext(ctl_, ctx_);
    XSync(ctl_, False);
    if (reader_.joinable()) reader_.join();
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    XRecordFreeContext(ctl_, ctx_);
    XCloseDisplay(listen_);
    XCloseDisplay(data_);
    XCloseDisplay(ctl_);
  }
  void clear() {
    std::lock_guard<std::mutex> l(m_);
    arrivals_.clear();
  }
  bool wait_for(size_t n, int ms) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return arrivals_.size() >= n; });
  }
  std::vector<Arrival> take() {
    std::lock_guard<std::mutex> l(m_);
    return arrivals_;
  }

 private:
  static void on_data(XPointer self_p, XRecordInterceptData* d) {
    auto* self = reinterpret_cast<Observer*>(self_p);
    uint64_t t = now_ns();
    std::lock_guard<std::mutex> l(self->m_);
    if (d->category == XRecordStartOfData) self->started_ = true;
    const int type = d->category == XRecordFromServer ? (d->data[0] & 0x7F) : 0;
    if (type == MotionNotify || type == KeyPress || type == KeyRelease) {
      const unsigned char* p = d->data;
      uint32_t time = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
      int16_t x = int16_t(p[20] | p[21] << 8);
      self->arrivals_.push_back({t, time, x, type, p[1]});
    }
    self->cv_.notify_all();
    XRecordFreeData(d);
  }
  Display* ctl_ = nullptr;
  Display* data_ = nullptr;
  Display* listen_ = nullptr;
  Window listener_ = 0;
  std::thread drain_;
  std::atomic<bool> stop_{false};
  XRecordContext ctx_ = 0;
  std::thread reader_;
  std::mutex m_;
  std::condition_variable cv_;
  bool started_ = false;
  std::vector<Arrival> arrivals_;
};

Xvfb g_xvfb;
pl::backend::Backend* g_b = nullptr;
Observer g_observer;

HAB g_hab = 0;
HMQ g_hmq = 0;

// A journal playback hook: each event waits its gap from the moment the one
// before it was left; at the end it releases itself and ends the loop.
struct Script {
  uint32_t gap_ms = 0;
  int i = 0;
  ULONG fetch = 0;
  std::vector<uint64_t> sent;
} g_script;

// The replayed events: a move, a key press, another move, the release;
// every move goes somewhere new, so each one reaches the server.
constexpr UCHAR kScanA = 0x1E;  // the 'a' key
constexpr unsigned kKeycodeA = kScanA + 8;
struct Event {
  int type;  // MotionNotify, KeyPress, KeyRelease
  int x;
};
Event event(int i) {
  switch (i % 4) {
    case 0:
      return {MotionNotify, 100};
    case 1:
      return {KeyPress, 0};
    case 2:
      return {MotionNotify, 110};
    default:
      return {KeyRelease, 0};
  }
}

QMSG as_qmsg(int i, ULONG time) {
  const Event e = event(i);
  if (e.type == MotionNotify) return QMSG{0, WM_MOUSEMOVE, 0, 0, time, POINTL{e.x, 300}};
  const bool up = e.type == KeyRelease;
  USHORT fl = KC_SCANCODE | (up ? KC_KEYUP | KC_PREVDOWN : 0);
  return QMSG{0, WM_CHAR, MPARAM(ULONG(fl) | (1u << 16) | (ULONG(kScanA) << 24)), 0, time, POINTL{0, 0}};
}

ULONG ReplayHook(HAB hab, BOOL skip, PQMSG q) {
  Script& s = g_script;
  if (skip) {
    s.sent[size_t(s.i)] = now_ns();  // delivered just before the advance
    s.fetch = WinGetCurrentTime(hab);
    if (++s.i >= kEvents) {
      WinReleaseHook(hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(ReplayHook), 0);
      WinPostQueueMsg(g_hmq, WM_QUIT, 0, 0);
    }
    return 0;
  }
  LONG w = s.i == 0 ? 0 : LONG(s.fetch + s.gap_ms - WinGetCurrentTime(hab));
  *q = as_qmsg(s.i, WinGetCurrentTime(hab));
  return w < 0 ? 0 : ULONG(w);
}

void report(benchmark::State& state, uint64_t gap, const std::vector<uint64_t>& sent, bool ordered = false);

// Every core kept busy while it lives: stress-ng --cpu N (N = cores) in a
// process group of its own, or as many spinning threads of our own.
class Load {
 public:
  explicit Load(bool on) {
    if (!on) return;
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    const std::string cpus = std::to_string(n > 0 ? n : 1);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("stress-ng", "stress-ng", "--cpu", cpus.c_str(), "--timeout", "600",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
    // Did it start? If not, spin threads of our own.
    usleep(300000);
    int st = 0;
    if (pid_ < 0 || waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      for (long i = 0; i < n; ++i)
        spin_.emplace_back([this] {
          volatile uint64_t x = 0;
          while (!stop_) x = x + 1;
        });
      std::fprintf(stderr, "x11_bench: stress-ng did not start; %ld threads of our own keep the cores busy\n",
                   n);
    }
  }
  ~Load() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    for (auto& t : spin_) t.join();
  }

 private:
  pid_t pid_ = -1;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spin_;
};

double load_average() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

void BM_ReplayHook(benchmark::State& state) {
  for (auto _ : state) {
    Load load(state.range(1) != 0);
    g_observer.clear();
    g_script = Script{};
    g_script.gap_ms = uint32_t(state.range(0));
    g_script.sent.assign(kEvents, 0);
    WinSetHook(g_hab, 0, HK_JOURNALPLAYBACK, reinterpret_cast<PFN>(ReplayHook), 0);
    QMSG q;
    while (WinGetMsg(g_hab, &q, 0, 0, 0)) WinDispatchMsg(g_hab, &q);
    state.counters["loadavg_1min"] = load_average();
    report(state, uint64_t(state.range(0)) * 1000000ull, g_script.sent, true);
  }
}
BENCHMARK(BM_ReplayHook)
    ->Args({20, 0})
    ->Args({4, 0})
    ->Args({20, 1})
    ->Args({4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The reference: plain XTEST on an absolute schedule, each event sent at
// its due time on the monotonic clock, on a connection of its own.
void BM_ReplayXtest(benchmark::State& state) {
  const uint64_t gap = uint64_t(state.range(0)) * 1000000ull;
  Display* d = XOpenDisplay(g_xvfb.display.c_str());
  if (!d) {
    state.SkipWithError("cannot open the display");
    return;
  }
  for (auto _ : state) {
    Load load(state.range(1) != 0);
    g_observer.clear();
    std::vector<uint64_t> sent(kEvents);
    const uint64_t t0 = now_ns() + 50000000ull;
    for (int i = 0; i < kEvents; ++i) {
      const uint64_t due = t0 + uint64_t(i) * gap;
      timespec ts{time_t(due / 1000000000ull), long(due % 1000000000ull)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
      }
      sent[size_t(i)] = now_ns();
      const Event e = event(i);
      if (e.type == MotionNotify)
        XTestFakeMotionEvent(d, 0, e.x, 768 - 1 - 300, CurrentTime);
      else
        XTestFakeKeyEvent(d, kKeycodeA, e.type == KeyPress, CurrentTime);
      XFlush(d);
    }
    state.counters["loadavg_1min"] = load_average();
    report(state, gap, sent, true);
  }
  XCloseDisplay(d);
}
BENCHMARK(BM_ReplayXtest)
    ->Args({20, 0})
    ->Args({4, 0})
    ->Args({20, 1})
    ->Args({4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same pacing by hand: the backend's wait until the due time, then
// injection.
void BM_ReplayBackend(benchmark::State& state) {
  const uint64_t gap = uint64_t(state.range(0)) * 1000000ull;
  for (auto _ : state) {
    g_observer.clear();
    std::vector<uint64_t> sent(kEvents);
    const uint64_t t0 = now_ns() + 50000000ull;
    for (int i = 0; i < kEvents; ++i) {
      const uint64_t due = t0 + uint64_t(i) * gap;
      while (now_ns() < due) g_b->wait(nullptr, 0, due);
      sent[size_t(i)] = now_ns();
      g_b->inject_pointer(100 + (i % 2) * 10, 300);  // every one a real move
    }
    report(state, gap, sent);
  }
}
BENCHMARK(BM_ReplayBackend)->Arg(20)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

void report(benchmark::State& state, uint64_t gap, const std::vector<uint64_t>& sent, bool ordered) {
  const bool all = g_observer.wait_for(kEvents, 5000);
  std::vector<Observer::Arrival> a = g_observer.take();
  state.counters["delivered"] = double(a.size());
  if (!all) {
    state.SkipWithError("not every event arrived");
    return;
  }
  if (ordered) {
    // Each event as it was played, and nothing else, in the order played.
    bool in_order = a.size() == size_t(kEvents);
    for (int i = 0; in_order && i < kEvents; ++i) {
      const Event e = event(i);
      const Observer::Arrival& got = a[size_t(i)];
      in_order = got.type == e.type && (e.type == MotionNotify ? got.x == e.x : got.detail == kKeycodeA);
    }
    state.counters["in_order"] = in_order ? 1 : 0;
  }
  std::vector<double> err, server_err, send_err;
  for (int i = 1; i < kEvents; ++i) {
    const double want = double(gap) / 1e6;
    err.push_back(std::fabs(double(a[size_t(i)].ns - a[size_t(i - 1)].ns) / 1e6 - want));
    server_err.push_back(
        std::fabs(double(int32_t(a[size_t(i)].server_ms - a[size_t(i - 1)].server_ms)) - want));
    send_err.push_back(std::fabs(double(sent[size_t(i)] - sent[size_t(i - 1)]) / 1e6 - want));
  }
  const double span = double(a[kEvents - 1].ns - a[0].ns);
  const double planned = double(gap) * (kEvents - 1);
  state.counters["gap_err_p50_ms"] = percentile(err, 50);
  state.counters["gap_err_p99_ms"] = percentile(err, 99);
  state.counters["gap_err_max_ms"] = percentile(err, 100);
  state.counters["drift_pct"] = (span - planned) / planned * 100.0;
  state.counters["server_gap_err_p99_ms"] = percentile(server_err, 99);
  state.counters["pump_gap_err_p99_ms"] = percentile(send_err, 99);
  state.counters["latency_p50_ms"] = [&] {
    std::vector<double> lat;
    for (int i = 0; i < kEvents; ++i) lat.push_back(double(a[size_t(i)].ns - sent[size_t(i)]) / 1e6);
    return percentile(lat, 50);
  }();
}

std::atomic<size_t> g_captured{0};
uint64_t g_first_ns = 0, g_last_ns = 0;

void StormRecordHook(HAB, PQMSG q) {
  if (q->msg != WM_MOUSEMOVE) return;
  uint64_t t = now_ns();
  if (g_captured++ == 0) g_first_ns = t;
  g_last_ns = t;
}

// Another client's XTEST storm, captured by the layer's record hook.
void BM_StormCapture(benchmark::State& state) {
  const int rate = int(state.range(0));
  for (auto _ : state) {
    g_captured = 0;
    g_first_ns = g_last_ns = 0;
    g_observer.clear();
    if (!WinSetHook(g_hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(StormRecordHook), 0)) {
      state.SkipWithError("WinSetHook of the record hook failed");
      return;
    }
    std::thread storm([&] {
      Display* d = XOpenDisplay(g_xvfb.display.c_str());
      const uint64_t t0 = now_ns();
      for (int i = 0; i < kStormEvents; ++i) {
        if (rate > 0) {
          const uint64_t due = t0 + uint64_t(i) * 1000000000ull / uint64_t(rate);
          while (now_ns() < due) {
            timespec ts{0, long(std::min<uint64_t>(due - now_ns(), 1000000))};
            nanosleep(&ts, nullptr);
          }
        }
        XTestFakeMotionEvent(d, 0, 200 + (i % 2) * 10, 400, CurrentTime);
        if (rate > 0 || i % 64 == 63) XFlush(d);
      }
      XSync(d, False);
      XCloseDisplay(d);
    });
    const uint64_t limit = now_ns() + uint64_t(kStormEvents / std::max(rate, 1000) + 10) * 1000000000ull;
    QMSG q;
    while (g_captured < size_t(kStormEvents) && now_ns() < limit) {
      // The loop's own wait: a timer keeps it turning when nothing comes.
      if (WinPeekMsg(g_hab, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(g_hab, &q);
      else
        g_b->wait(nullptr, 0, now_ns() + 10000000ull);
    }
    storm.join();
    WinReleaseHook(g_hab, 0, HK_JOURNALRECORD, reinterpret_cast<PFN>(StormRecordHook), 0);
    const size_t got = g_captured;
    const double secs = double(g_last_ns - g_first_ns) / 1e9;
    g_observer.wait_for(kStormEvents, 1000);
    state.counters["observer_recorded"] =
        double(g_observer.take().size());  // on the observer's own connection
    state.counters["captured"] = double(got);
    state.counters["lost"] = double(kStormEvents) - double(got);
    state.counters["events_per_s"] = secs > 0 ? double(got - 1) / secs : 0;
  }
}
BENCHMARK(BM_StormCapture)->Arg(2000)->Arg(5000)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullScreenCapture(benchmark::State& state) {
  const int32_t cx = g_b->screen_cx(), cy = g_b->screen_cy();
  std::vector<uint32_t> pels(size_t(cx) * size_t(cy));
  for (auto _ : state) {
    if (!g_b->read_screen(RECTL{0, 0, cx, cy}, pels.data(), cx)) {
      state.SkipWithError("read_screen failed");
      return;
    }
    benchmark::DoNotOptimize(pels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * cx * cy * 4);
}
BENCHMARK(BM_FullScreenCapture)->Unit(benchmark::kMillisecond);

char* txt(const char* s) { return const_cast<char*>(s); }

void BM_CaptureIntoBitmap(benchmark::State& state) {
  const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
             cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  HPS screen = WinGetScreenPS(HWND_DESKTOP);
  HDC dc = DevOpenDC(g_hab, OD_MEMORY, txt("*"), 0, nullptr, 0);
  SIZEL page{0, 0};
  HPS mem = GpiCreatePS(g_hab, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  BITMAPINFOHEADER h{12, USHORT(cx), USHORT(cy), 1, 24};
  HBITMAP bm = GpiCreateBitmap(mem, &h, 0, nullptr, nullptr);
  GpiSetBitmap(mem, bm);
  for (auto _ : state) {
    POINTL pts[3] = {{0, 0}, {cx, cy}, {0, 0}};
    if (GpiBitBlt(mem, screen, 3, pts, ROP_SRCCOPY, BBO_IGNORE) != GPI_OK) {
      state.SkipWithError("GpiBitBlt failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * cx * cy * 3);
  GpiSetBitmap(mem, 0);
  GpiDeleteBitmap(bm);
  GpiDestroyPS(mem);
  DevCloseDC(dc);
  WinReleasePS(screen);
}
BENCHMARK(BM_CaptureIntoBitmap)->Unit(benchmark::kMillisecond);

void BM_UtlGetScreenBitmap(benchmark::State& state) {
  for (auto _ : state) {
    HBITMAP bm = UTL_GETSCREENBITMAP(g_hab, FALSE);
    if (!bm) {
      state.SkipWithError("UTL_GETSCREENBITMAP failed");
      break;
    }
    GpiDeleteBitmap(bm);
  }
}
BENCHMARK(BM_UtlGetScreenBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  unsetenv("DISPLAY");
  if (!g_xvfb.start("X11_BENCH_XVFB_LOG")) {
    std::fprintf(stderr, "x11_bench: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", g_xvfb.display.c_str(), 1);
  setenv("QUINTARO_BACKEND", "x11", 1);
  g_b = &pl::x11::table();
  int rc = 0;
  g_hab = WinInitialize(0);
  g_hmq = g_hab ? WinCreateMsgQueue(g_hab, 0) : 0;
  if (!g_hmq || !g_observer.start(g_xvfb.display.c_str())) {
    std::fprintf(stderr, "x11_bench: cannot open the display\n");
    rc = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    g_observer.stop();
  }
  if (g_hmq) WinDestroyMsgQueue(g_hmq);
  if (g_hab) WinTerminate(g_hab);
  benchmark::Shutdown();
  g_xvfb.stop();
  return rc;
}
