// Capture and save of a 1024 x 768 colour screen as a whole process, beside
// `xwd -root` on the same screen.
//
// Starts a private Xvfb (1024x768x24, display chosen by -displayfd, and
// -noreset: the server does not reset when its last client leaves, so no
// run pays for the reset after the one before), then times whole runs of
// utils_capture_screen (window system start, colour capture,
// UTL_SAVEBITMAPTOFILE, exit) and of `xwd -root -silent -out`, and prints
// both times and their ratio (target: at most 0.5). The capture runs on the
// backend the window system picks for the display (QUINTARO_BACKEND
// overrides it, e.g. headless when the x11 backend is not built). In
// process, the capture alone and capture + save + UTL_COMPAREFILES against
// a reference file are timed (target: at most 5 ms). A display that cannot
// be opened ends the program with a message and exit code 2, before any
// figure.
// Run by hand: build/<dir>/bin/utils_capture_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "klvutils.h"
#include "pl_gpi.h"
#include "pl_win.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path gDir;
std::string gHelper;
pid_t gXvfb = -1;

// Starts Xvfb on a free display and sets DISPLAY; false when it will not.
bool startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                        "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&gXvfb, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    gXvfb = -1;
    return false;
  }
  // The display number arrives on the pipe once the server listens.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  // A server that lost the race for its display number ends at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (waitpid(gXvfb, nullptr, WNOHANG) != 0) {
    gXvfb = -1;
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void stopXvfb() {
  if (gXvfb <= 0) return;
  kill(gXvfb, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(gXvfb, nullptr, WNOHANG) == gXvfb) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(gXvfb, SIGKILL);
  waitpid(gXvfb, nullptr, 0);
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CaptureAndSaveProcess(benchmark::State& state) {
  const std::string file = (gDir / "SCREEN.BMP").string();
  for (auto _ : state) {
    if (run({gHelper, file}) != 0) {
      state.SkipWithError("utils_capture_screen failed");
      break;
    }
  }
}

void BM_XwdRoot(benchmark::State& state) {
  const std::string file = (gDir / "screen.xwd").string();
  for (auto _ : state) {
    if (run({"xwd", "-root", "-silent", "-out", file}) != 0) {
      state.SkipWithError("xwd failed");
      break;
    }
  }
}

// The capture alone inside one running process.
void BM_CaptureInProcess(benchmark::State& state) {
  const HAB hab = WinInitialize(0);
  if (!hab) {
    state.SkipWithError("no window system");
    return;
  }
  for (auto _ : state) {
    const HBITMAP hbm = UTL_GETSCREENBITMAP(hab, FALSE);
    if (!hbm) {
      state.SkipWithError("capture failed");
      break;
    }
    GpiDeleteBitmap(hbm);
  }
  WinTerminate(hab);
}

// What a replay does at a checkpoint, inside one running process: capture,
// save, and compare with the reference saved before.
void BM_CaptureSaveCompareInProcess(benchmark::State& state) {
  const HAB hab = WinInitialize(0);
  if (!hab) {
    state.SkipWithError("no window system");
    return;
  }
  std::string ref = (gDir / "REF.BMP").string();
  std::string file = (gDir / "INPROC.BMP").string();
  HBITMAP first = UTL_GETSCREENBITMAP(hab, FALSE);
  if (!first || UTL_SAVEBITMAPTOFILE(hab, first, ref.data()) != 0) {
    state.SkipWithError("the reference cannot be made");
    if (first) GpiDeleteBitmap(first);
    WinTerminate(hab);
    return;
  }
  GpiDeleteBitmap(first);
  for (auto _ : state) {
    const HBITMAP hbm = UTL_GETSCREENBITMAP(hab, FALSE);
    if (!hbm || UTL_SAVEBITMAPTOFILE(hab, hbm, file.data()) != 0) {
      state.SkipWithError("capture or save failed");
      if (hbm) GpiDeleteBitmap(hbm);
      break;
    }
    GpiDeleteBitmap(hbm);
    if (UTL_COMPAREFILES(file.data(), ref.data()) != 1) {
      state.SkipWithError("the capture differs from the reference");
      break;
    }
  }
  WinTerminate(hab);
}

BENCHMARK(BM_CaptureAndSaveProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_XwdRoot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CaptureInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CaptureSaveCompareInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Prints as usual and keeps each benchmark's time per run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0)
        seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gHelper = (fs::read_symlink("/proc/self/exe").parent_path() / "utils_capture_screen").string();
  std::string tmpl = (fs::temp_directory_path() / "qro-capbench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    perror("mkdtemp");
    return 2;
  }
  gDir = tmpl;
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) started = startXvfb();
  if (!started) {
    fprintf(stderr, "cannot start Xvfb\n");
    stopXvfb();
    return 2;
  }
  // The display must take a client before anything is timed: a capture that
  // cannot open it fails every run, which is no figure at all. Xvfb has
  // written its number when it listens; a short grace covers a slow start.
  const std::string probe = (gDir / "PROBE.BMP").string();
  int rc = -1;
  for (int attempt = 0; attempt < 20 && rc != 0; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rc = run({gHelper, probe});
  }
  if (rc != 0) {
    fprintf(stderr, "cannot capture the display %s: utils_capture_screen exits with %d\n", getenv("DISPLAY"),
            rc);
    stopXvfb();
    std::error_code ec;
    fs::remove_all(gDir, ec);
    return 2;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  stopXvfb();
  std::error_code ec;
  fs::remove_all(gDir, ec);

  const char* backend = getenv("QUINTARO_BACKEND");
  const auto ours = reporter.seconds.find("BM_CaptureAndSaveProcess");
  const auto theirs = reporter.seconds.find("BM_XwdRoot");
  if (ours == reporter.seconds.end() || theirs == reporter.seconds.end()) return 1;
  printf("\nscreen             1024 x 768, 24 bits per pel (backend: %s)\n",
         backend ? backend : "default for DISPLAY");
  printf("capture + save     %8.2f ms per process\n", ours->second * 1e3);
  printf("xwd -root          %8.2f ms per process\n", theirs->second * 1e3);
  printf("ratio              %8.2f x xwd's time (target <= 0.50)\n", ours->second / theirs->second);
  return 0;
}
