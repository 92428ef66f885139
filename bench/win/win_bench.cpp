// Message costs of the window manager on the headless backend: an
// in-process WinSendMsg, a post followed by its get, and a send to a window
// of another thread (which answers from its message loop).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "pl_win.h"

namespace {

MRESULT Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) return mp1 + 1;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Session {
  HAB hab;
  HMQ hmq;
  HWND hwnd;
  Session() {
    setenv("QUINTARO_BACKEND", "headless", 1);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, const_cast<PSZ>("bench"), Proc, 0, 0);
    hwnd = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("bench"), nullptr, 0, 0, 0, 10, 10, 0, HWND_TOP, 0,
                           nullptr, nullptr);
  }
  ~Session() {
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
};

void BM_SendMsg(benchmark::State& state) {
  Session s;
  MPARAM v = 0;
  for (auto _ : state) {
    v = WinSendMsg(s.hwnd, WM_USER, v, 0);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMsg);

void BM_PostThenGet(benchmark::State& state) {
  Session s;
  QMSG q;
  for (auto _ : state) {
    WinPostMsg(s.hwnd, WM_USER, 1, 2);
    WinGetMsg(s.hab, &q, 0, 0, 0);
    benchmark::DoNotOptimize(q);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostThenGet);

// A batch of posts, then the loop drains them: the queue as a queue.
void BM_Post64ThenGetAndDispatch(benchmark::State& state) {
  Session s;
  QMSG q;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) WinPostMsg(s.hwnd, WM_USER, MPARAM(i), 0);
    for (int i = 0; i < 64; ++i) {
      WinGetMsg(s.hab, &q, 0, 0, 0);
      WinDispatchMsg(s.hab, &q);
    }
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Post64ThenGetAndDispatch);

void BM_SendToAnotherThread(benchmark::State& state) {
  Session s;
  std::atomic<HWND> other{0};
  std::thread t([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    other = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("bench"), nullptr, 0, 0, 0, 10, 10, 0, HWND_TOP, 0,
                            nullptr, nullptr);
    QMSG q;
    while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
    WinDestroyWindow(other);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  while (!other) std::this_thread::yield();
  MPARAM v = 0;
  for (auto _ : state) {
    v = WinSendMsg(other, WM_USER, v, 0);
    benchmark::DoNotOptimize(v);
  }
  WinPostMsg(other, WM_QUIT, 0, 0);
  t.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendToAnotherThread)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
