// The whole program's replay on X, run by hand on a private Xvfb that the
// benchmark starts itself (build/<dir>/bin/replay_bench):
//
//   RunOnce/20, /4   a case whose Recording File holds 1,000 key events with
//                    20 ms and 4 ms gaps, replayed by Run Once (F8 typed on
//                    the program's own case list, through the accelerator,
//                    the run sequencer, JHKDLL_BEGINPLAY, the playback hook
//                    and the end of the replay with its verdict and result
//                    line), speed adjustment 0 ms (JHKDLL_SETPLAYSPEED(25)).
//                    What reaches the server is observed on a RECORD
//                    connection of the benchmark's own: per-gap error
//                    p50/p99/max (ms), total drift (%), and the time from
//                    the F8 press to the first replayed event (ms).
//
// Goals: gap error p99 <= 1 ms, drift <= 0.1 %.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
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
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_level.h"
#include "klvhooks.h"
#include "klvutils.h"
#include "pl_test.h"
#include "replay.h"
#include "shell.h"
#include "store.h"
#include "xvfb_bench.h"

namespace {

using benchx::now_ns;
using benchx::percentile;
using benchx::Xvfb;

constexpr int kEvents = 1000;
constexpr USHORT kScanA = 0x1E;  // the replayed key
constexpr unsigned kKeycodeA = kScanA + 8;

// The server's key events as seen on a RECORD connection of our own,
// stamped on arrival; a thread reads them. A full-screen input-only window
// that wants key events stands for the application under test: the server
// then sends output at every event, which is what flushes RECORD's buffer
// (as on a desktop where someone listens); its events are read and dropped.
class Observer {
 public:
  struct Arrival {
    uint64_t ns;
    unsigned keycode;
    bool press;
  };
  bool start(const char* name) {
    ctl_ = XOpenDisplay(name);
    data_ = XOpenDisplay(name);
    listen_ = XOpenDisplay(name);
    if (!ctl_ || !data_ || !listen_) return false;
    XSetWindowAttributes wa{};
    wa.override_redirect = True;
    wa.event_mask = KeyPressMask | KeyReleaseMask | PointerMotionMask;
    Window w = XCreateWindow(listen_, DefaultRootWindow(listen_), 0, 0, 1024, 768, 0, 0, InputOnly,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &wa);
    XMapWindow(listen_, w);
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
    r->device_events.last = KeyRelease;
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
    XCloseDisplay(listen_);
    XRecordFreeContext(ctl_, ctx_);
    XCloseDisplay(data_);
    XCloseDisplay(ctl_);
  }
  void clear() {
    std::lock_guard<std::mutex> l(m_);
    arrivals_.clear();
  }
  // Waits until n events of the key have arrived.
  bool wait_for(unsigned keycode, size_t n, int ms) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] {
      return size_t(std::count_if(arrivals_.begin(), arrivals_.end(),
                                  [&](const Arrival& a) { return a.keycode == keycode; })) >= n;
    });
  }
  std::vector<Arrival> take() {
    std::lock_guard<std::mutex> l(m_);
    return arrivals_;
  }

 private:
  static void on_data(XPointer self_p, XRecordInterceptData* d) {
    auto* self = reinterpret_cast<Observer*>(self_p);
    uint64_t t = now_ns();
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (d->category == XRecordStartOfData) self->started_ = true;
      if (d->category == XRecordFromServer) {
        int type = d->data[0] & 0x7F;
        if (type == KeyPress || type == KeyRelease)
          self->arrivals_.push_back({t, d->data[1], type == KeyPress});
      }
    }
    self->cv_.notify_all();
    XRecordFreeData(d);
  }
  Display* ctl_ = nullptr;
  Display* data_ = nullptr;
  Display* listen_ = nullptr;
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
Observer g_observer;
Display* g_person = nullptr;  // types F8
std::string g_dir;
HWND g_list = 0;

// A recorded case: record 0 (never replayed), then kEvents key events of
// one key, down and up in turn, `gap` ms apart.
void WriteRecording(const std::string& file, ULONG gap) {
  FILE* f = fopen(file.c_str(), "wb");
  QMSG m0{0, WM_MOUSEMOVE, 0, 0, 500, POINTL{10, 10}};
  QROREC rec;
  qroRecEncode(&m0, &rec);
  fwrite(rec.ab, 1, sizeof rec.ab, f);
  const ULONG classid = qroClassIdValue("Ob", 1);
  for (int i = 0; i < kEvents; ++i) {
    bool up = i % 2 == 1;
    USHORT fl = KC_SCANCODE | KC_CHAR | (up ? KC_KEYUP | KC_PREVDOWN : 0);
    QMSG m{up ? 0x01000000u : classid,
           WM_CHAR,
           MPFROMLONG(ULONG(fl) | 1ul << 16 | ULONG(kScanA) << 24),
           MPFROMSHORT('a'),
           ULONG(1000 + i * gap),
           POINTL{10, 10}};
    qroRecEncode(&m, &rec);
    fwrite(rec.ab, 1, sizeof rec.ab, f);
  }
  fclose(f);
}

bool Running() {
  PAPPSTATE app = qroApp();
  return app->fPlayingCases || app->fPlayingGroup || app->fForever || qroReplayState()->fPlaying;
}

void BM_RunOnce(benchmark::State& state) {
  const ULONG gap = ULONG(state.range(0));
  PAPPSTATE app = qroApp();
  PCASEREC pc = reinterpret_cast<PCASEREC>(LST_GETTAGDATA(app->pCurrentPL->hwndAllCases, 0));
  for (auto _ : state) {
    WriteRecording(g_dir + "0.CSE", gap);
    snprintf(pc->hdr.szAttachFile, sizeof pc->hdr.szAttachFile, "0.CSE");
    LST_SELECTITEM(g_list, 0, TRUE);
    WinSetFocus(HWND_DESKTOP, g_list);
    QMSG q;
    while (WinPeekMsg(app->hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(app->hab, &q);
    usleep(200000);
    g_observer.clear();
    // F8, as a person types it on the program's own window.
    KeyCode f8 = XKeysymToKeycode(g_person, XK_F8);
    XTestFakeKeyEvent(g_person, f8, True, 0);
    XTestFakeKeyEvent(g_person, f8, False, 0);
    XFlush(g_person);
    // The program's own message loop until the run is over.
    bool started = false;
    uint64_t limit = now_ns() + 60ull * 1000000000ull;
    while (now_ns() < limit && WinGetMsg(app->hab, &q, 0, 0, 0)) {
      WinDispatchMsg(app->hab, &q);
      started = started || Running();
      if (started && !Running()) break;
    }
    if (!g_observer.wait_for(kKeycodeA, kEvents, 5000)) {
      state.SkipWithError("not every replayed event arrived");
      return;
    }
    std::vector<Observer::Arrival> all = g_observer.take();
    uint64_t t_f8 = 0;
    std::vector<uint64_t> a;
    for (auto& e : all) {
      if (e.keycode == f8 && e.press && !t_f8) t_f8 = e.ns;
      if (e.keycode == kKeycodeA) a.push_back(e.ns);
    }
    std::vector<double> err;
    const double want = double(gap);
    for (size_t i = 1; i < a.size(); ++i) err.push_back(std::fabs(double(a[i] - a[i - 1]) / 1e6 - want));
    const double span = double(a.back() - a.front());
    const double planned = double(gap) * 1e6 * double(a.size() - 1);
    state.counters["gap_err_p50_ms"] = percentile(err, 50);
    state.counters["gap_err_p99_ms"] = percentile(err, 99);
    state.counters["gap_err_max_ms"] = percentile(err, 100);
    state.counters["drift_pct"] = (span - planned) / planned * 100.0;
    state.counters["f8_to_first_ms"] = t_f8 ? double(a.front() - t_f8) / 1e6 : -1;
  }
}
BENCHMARK(BM_RunOnce)->Arg(20)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  unsetenv("DISPLAY");
  if (!g_xvfb.start()) {
    std::fprintf(stderr, "replay_bench: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", g_xvfb.display.c_str(), 1);
  setenv("QUINTARO_BACKEND", "x11", 1);
  std::string tmpl = (std::filesystem::temp_directory_path() / "qrobench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  g_dir = tmpl + "/";
  setenv("QUINTARO", g_dir.c_str(), 1);
  int rc = 1;
  g_person = XOpenDisplay(g_xvfb.display.c_str());
  PlTestOnActivate(256, OpenBenchLevel, nullptr);
  char arg0[] = "quintaro";
  char* args[] = {arg0, nullptr};
  if (g_person && g_observer.start(g_xvfb.display.c_str()) && qroStart(1, args) == QRO_START_RUNNING) {
    PAPPSTATE app = qroApp();
    PCASEREC pc = static_cast<PCASEREC>(calloc(1, sizeof(CASEREC)));
    strcpy(pc->hdr.szType, "CASE");
    strcpy(pc->hdr.szName, "keys");
    pc->usConfirmStyle = CONFIRM_NONE;
    pc->usBitmapStyle = BITMAP_NONE;
    pc->fRecorded = 1;
    USHORT code = 0;
    qroAddCaseToGroup(app->pCurrentPL, "G", pc, &code);
    g_list = reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(app->pCurrentPL->hwndGroups, 0))->hwndCaseList;
    JHKDLL_SETPLAYSPEED(25);  // speed adjustment 0 ms
    benchmark::RunSpecifiedBenchmarks();
    app->pCurrentPL->fModified = 0;
    qroEnd();
    g_observer.stop();
    rc = 0;
  } else {
    std::fprintf(stderr, "replay_bench: the program did not start on the display\n");
  }
  if (g_person) XCloseDisplay(g_person);
  benchmark::Shutdown();
  g_xvfb.stop();
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return rc;
}
