// UTL_COMPAREFILES on two equal files beside cmp on the same files.
//
// Makes two identical files (200 MB unless QRO_BENCH_MB says otherwise) in
// a private temporary directory, reads them once so that both contenders
// find them in the page cache, then times whole comparisons of each and
// prints the two throughputs and their ratio (target: at least 0.8).
// Run by hand: build/<dir>/bin/utils_comparefiles_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "klvutils.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path gDir;
std::string gFileA, gFileB;
int64_t gBytes = 0;

void makeFiles() {
  const char* mb = getenv("QRO_BENCH_MB");
  gBytes = static_cast<int64_t>(mb ? atol(mb) : 200) * 1000 * 1000;
  std::string tmpl = (fs::temp_directory_path() / "qro-cmpbench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    perror("mkdtemp");
    exit(2);
  }
  gDir = tmpl;
  gFileA = (gDir / "A.BMP").string();
  gFileB = (gDir / "B.BMP").string();
  std::mt19937_64 rng(42);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  FILE* a = fopen(gFileA.c_str(), "wb");
  FILE* b = fopen(gFileB.c_str(), "wb");
  if (!a || !b) {
    perror("fopen");
    exit(2);
  }
  for (int64_t left = gBytes; left > 0;) {
    for (auto& w : block) w = rng();
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size() * 8));
    if (fwrite(block.data(), 1, n, a) != n || fwrite(block.data(), 1, n, b) != n) {
      perror("fwrite");
      exit(2);
    }
    left -= static_cast<int64_t>(n);
  }
  fclose(a);
  fclose(b);
}

int runCmp() {
  const char* argv[] = {"cmp", "-s", gFileA.c_str(), gFileB.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "cmp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_UtlCompareFiles(benchmark::State& state) {
  for (auto _ : state) {
    if (UTL_COMPAREFILES(gFileA.data(), gFileB.data()) != 1) {
      state.SkipWithError("UTL_COMPAREFILES did not report the files equal");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * gBytes);
}

void BM_Cmp(benchmark::State& state) {
  for (auto _ : state) {
    if (runCmp() != 0) {
      state.SkipWithError("cmp did not report the files equal");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * gBytes);
}

BENCHMARK(BM_UtlCompareFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Cmp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints as usual and keeps each benchmark's throughput for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      const double seconds = r.real_accumulated_time;
      if (seconds > 0) rate[r.run_name.function_name] = double(r.iterations) * gBytes / seconds;
    }
  }
  std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeFiles();
  // Warm the page cache for both contenders.
  runCmp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(gDir, ec);

  const auto ours = reporter.rate.find("BM_UtlCompareFiles");
  const auto theirs = reporter.rate.find("BM_Cmp");
  if (ours == reporter.rate.end() || theirs == reporter.rate.end()) return 1;
  printf("\nfile size          %lld bytes\n", static_cast<long long>(gBytes));
  printf("UTL_COMPAREFILES   %8.1f MB/s\n", ours->second / 1e6);
  printf("cmp                %8.1f MB/s\n", theirs->second / 1e6);
  printf("ratio              %8.2f x cmp (target >= 0.80)\n", ours->second / theirs->second);
  return 0;
}
