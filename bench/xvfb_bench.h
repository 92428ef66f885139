// What the X benchmarks share: a private Xvfb on a free display (stopped at
// the end, dying with the benchmark), the monotonic clock in ns, and the
// percentile of a set of figures.
#ifndef BENCH_XVFB_BENCH_H
#define BENCH_XVFB_BENCH_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchx {

inline uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::ceil(p / 100.0 * double(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Xvfb's messages (an overflowing input queue, say) go to the file named by
// the environment variable `log_env` when it is set, else nowhere.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool start(const char* log_env = nullptr) {
    int p[2];
    if (pipe(p) != 0) return false;
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      close(p[0]);
      const char* log = log_env ? std::getenv(log_env) : nullptr;
      int err = open(log && *log ? log : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      std::string fd = std::to_string(p[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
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

}  // namespace benchx

#endif
