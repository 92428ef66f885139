// A WinSendMsg round trip to a window of another process, beside a raw
// Unix-socket ping-pong between the same two processes. The benchmark
// process starts itself once more as the partner ("--partner FD"): the
// partner owns a window that answers WM_USER from its message loop, and a
// thread that echoes 8-byte pings on the socket FD.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"

extern char** environ;

namespace {

HWND g_partner = 0;
int g_raw = -1;

MRESULT Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) return mp1 + 1;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool full_io(int fd, void* p, size_t n, bool write_it) {
  auto* b = static_cast<char*>(p);
  while (n) {
    ssize_t r = write_it ? write(fd, b, n) : read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= size_t(r);
  }
  return true;
}

int partner(int raw) {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, const_cast<PSZ>("benchpartner"), Proc, 0, 0);
  HWND hwnd = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("benchpartner"), nullptr, 0, 0, 0, 10, 10, 0,
                              HWND_TOP, 0, nullptr, nullptr);
  std::thread echo([raw] {
    uint64_t v;
    while (full_io(raw, &v, sizeof v, false)) {
      ++v;
      if (!full_io(raw, &v, sizeof v, true)) break;
    }
  });
  std::thread quit([hwnd] {
    char c;
    while (read(0, &c, 1) > 0) {
    }
    WinPostMsg(hwnd, WM_QUIT, 0, 0);
  });
  std::printf("%x\n", unsigned(hwnd));
  std::fflush(stdout);
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
  shutdown(raw, SHUT_RDWR);
  echo.join();
  quit.join();
  WinDestroyWindow(hwnd);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}

void BM_RawUnixSocketPingPong(benchmark::State& state) {
  uint64_t v = 0;
  for (auto _ : state) {
    uint64_t sent = v;
    if (!full_io(g_raw, &v, sizeof v, true) || !full_io(g_raw, &v, sizeof v, false) || v != sent + 1) {
      state.SkipWithError("the partner did not echo");
      break;
    }
  }
}
BENCHMARK(BM_RawUnixSocketPingPong);

void BM_CrossProcessSendMsg(benchmark::State& state) {
  MPARAM v = 0;
  for (auto _ : state) {
    MRESULT r = WinSendMsg(g_partner, WM_USER, v, 0);
    if (r != v + 1) {
      state.SkipWithError("no reply from the partner");
      break;
    }
    v = r;
  }
}
BENCHMARK(BM_CrossProcessSendMsg);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--partner") == 0) return partner(std::atoi(argv[2]));

  // Both processes on a desktop of their own.
  std::string desk = "bench-" + std::to_string(getpid());
  setenv("QUINTARO_DESKTOP", desk.c_str(), 1);
  setenv("QUINTARO_BACKEND", "headless", 1);
  signal(SIGPIPE, SIG_IGN);

  int sv[2], to[2], from[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0 || pipe2(to, O_CLOEXEC) != 0 ||
      pipe2(from, O_CLOEXEC) != 0)
    return 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from[1], 1);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 3);  // dup2 clears close-on-exec
  std::string self = "/proc/self/exe";
  char* args[] = {self.data(), const_cast<char*>("--partner"), const_cast<char*>("3"), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), &fa, nullptr, args, environ) != 0) return 1;
  posix_spawn_file_actions_destroy(&fa);
  close(to[0]);
  close(from[1]);
  close(sv[1]);
  g_raw = sv[0];

  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  char line[32] = {};
  FILE* in = fdopen(from[0], "r");
  if (!hab || !hmq || !in || !std::fgets(line, sizeof line, in)) return 1;
  g_partner = HWND(std::strtoul(line, nullptr, 16));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  close(to[1]);  // the partner ends its loop
  int st;
  waitpid(pid, &st, 0);
  std::fclose(in);
  close(g_raw);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
