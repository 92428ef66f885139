// Benchmarks of the X11 backend, run by hand on a private Xvfb that the
// program starts itself:
//
//   Replay/20, Replay/4   1,000 pointer moves injected with 20 ms and 4 ms
//                         gaps, paced on the monotonic clock by the backend's
//                         wait; their arrival is observed on a RECORD
//                         connection of the benchmark's own. Gap error
//                         p50/p99/max (ms) and total drift (%).
//   StormCapture/<rate>   moves injected by another client at <rate> events
//                         per second (0: as fast as it can), captured by the
//                         backend's own recording: events per second, lost.
//   FullScreenCapture     read_screen of the whole 1024 x 768 screen.
//
// Targets: gap error p99 <= 1 ms, drift <= 0.1 %, none lost at 2,000/s.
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

namespace {

constexpr int kEvents = 1000;
constexpr int kStormEvents = 10000;

uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// A private Xvfb on a free display, stopped at the end.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool start() {
    int p[2];
    if (pipe(p) != 0) return false;
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      close(p[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      std::string fd = std::to_string(p[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[1]);
    std::string n;
    char c;
    pollfd pf{p[0], POLLIN, 0};
    while (poll(&pf, 1, 10000) > 0 && read(p[0], &c, 1) == 1 && c != '\n') n += c;
    close(p[0]);
    if (n.empty()) return false;
    display = ":" + n;
    return true;
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Watches the server's device events on a RECORD connection of its own and
// stamps their arrival. A full-screen window that wants pointer and key
// events stands for the application under test: the server then sends
// output at every event, which is what flushes RECORD's buffer (as it does
// on a desktop where someone listens).
class Observer {
 public:
  struct Arrival {
    uint64_t ns;
    uint32_t server_ms;
    int x;
  };
  bool start(const char* name) {
    ctl_ = XOpenDisplay(name);
    data_ = XOpenDisplay(name);
    if (!ctl_ || !data_) return false;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = PointerMotionMask | KeyPressMask | KeyReleaseMask | ButtonPressMask;
    listener_ = XCreateWindow(ctl_, DefaultRootWindow(ctl_), 0, 0, 1024, 768, 0, 0, InputOnly,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapWindow(ctl_, listener_);
    XRecordRange* r = XRecordAllocRange();
    r->device_events.first = KeyPress;
    r->device_events.last = MotionNotify;
    XRecordClientSpec all = XRecordAllClients;
    ctx_ = XRecordCreateContext(ctl_, 0, &all, 1, &r, 1);
    XFree(r);
    XSync(ctl_, False);
    reader_ = std::thread([this] { XRecordEnableContext(data_, ctx_, on_data, reinterpret_cast<XPointer>(this)); });
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(5), [this] { return started_; });
  }
  void stop() {
    XRecordDisableContext(ctl_, ctx_);
    XSync(ctl_, False);
    if (reader_.joinable()) reader_.join();
    XRecordFreeContext(ctl_, ctx_);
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
    if (d->category == XRecordFromServer && (d->data[0] & 0x7F) == MotionNotify) {
      const unsigned char* p = d->data;
      uint32_t time = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
      int16_t x = int16_t(p[20] | p[21] << 8);
      self->arrivals_.push_back({t, time, x});
    }
    self->cv_.notify_all();
    XRecordFreeData(d);
  }
  Display* ctl_ = nullptr;
  Display* data_ = nullptr;
  Window listener_ = 0;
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

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::ceil(p / 100.0 * double(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// The pump as the layer's playback runs it: wait for the event's due time
// on the backend's wait (a poll timeout), then inject.
void BM_Replay(benchmark::State& state) {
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
    if (!g_observer.wait_for(kEvents, 5000)) {
      state.SkipWithError("not every event arrived");
      return;
    }
    std::vector<Observer::Arrival> a = g_observer.take();
    std::vector<double> err, server_err, send_err;
    for (int i = 1; i < kEvents; ++i) {
      const double want = double(gap) / 1e6;
      err.push_back(std::fabs(double(a[size_t(i)].ns - a[size_t(i - 1)].ns) / 1e6 - want));
      server_err.push_back(std::fabs(double(int32_t(a[size_t(i)].server_ms - a[size_t(i - 1)].server_ms)) - want));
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
}
BENCHMARK(BM_Replay)->Arg(20)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

std::atomic<size_t> g_captured{0};
std::atomic<uint64_t> g_first_ns{0}, g_last_ns{0};

// Another client's XTEST storm, captured by the backend's recording.
void BM_StormCapture(benchmark::State& state) {
  const int rate = int(state.range(0));
  for (auto _ : state) {
    g_captured = 0;
    g_first_ns = g_last_ns = 0;
    if (!g_b->record_start()) {
      state.SkipWithError("record_start failed");
      return;
    }
    std::atomic<bool> done{false};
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
      done = true;
    });
    const uint64_t limit = now_ns() + uint64_t(kStormEvents / std::max(rate, 1000) + 10) * 1000000000ull;
    while (g_captured < size_t(kStormEvents) && now_ns() < limit) {
      g_b->dispatch();
      g_b->wait(nullptr, 0, now_ns() + 10000000ull);
    }
    storm.join();
    g_b->dispatch();
    g_b->record_stop();
    const size_t got = g_captured;
    const double secs = double(g_last_ns - g_first_ns) / 1e9;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  unsetenv("DISPLAY");
  if (!g_xvfb.start()) {
    std::fprintf(stderr, "x11_bench: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", g_xvfb.display.c_str(), 1);
  g_b = &pl::x11::table();
  pl::backend::Sink sink;
  sink.recorded_pointer = [](const pl::backend::RawPointer&, HWND) {
    uint64_t t = now_ns();
    if (g_captured++ == 0) g_first_ns = t;
    g_last_ns = t;
  };
  int rc = 0;
  if (!g_b->open(sink) || !g_observer.start(g_xvfb.display.c_str())) {
    std::fprintf(stderr, "x11_bench: cannot open the display\n");
    rc = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    g_observer.stop();
    g_b->close();
  }
  benchmark::Shutdown();
  g_xvfb.stop();
  return rc;
}
