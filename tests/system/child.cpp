#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace systest {
namespace {

long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// waitpid with a time limit.
bool reap(pid_t pid, int* status, int timeout_ms) {
  long end = now_ms() + timeout_ms;
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (now_ms() >= end) return false;
    usleep(2000);
  }
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0) return;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return;
  }
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    std::string name = s.substr(0, s.find('='));
    if (!env.count(name)) envs.push_back(s);
  }
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from[1], 1);
  if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(to[0]);
  close(from[1]);
  in_ = to[1];
  out_ = from[0];
  signal(SIGPIPE, SIG_IGN);
}

Child::~Child() {
  // A helper told to end (stdin closed) leaves its desktop the normal way;
  // one that does not end in time is killed.
  finish(3000);
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

bool Child::write_line(const std::string& line) {
  std::string s = line + "\n";
  return in_ >= 0 && write(in_, s.data(), s.size()) == ssize_t(s.size());
}

bool Child::read_line(std::string* out, int timeout_ms, std::function<int()> idle) {
  long end = now_ms() + timeout_ms;
  for (;;) {
    size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      *out = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return true;
    }
    long left = end - now_ms();
    if (left <= 0 || out_ < 0) return false;
    int extra = idle ? idle() : -1;
    pollfd p[2] = {{out_, POLLIN, 0}, {extra, POLLIN, 0}};
    int wait = idle ? int(left < 20 ? left : 20) : int(left);
    if (poll(p, extra >= 0 ? 2 : 1, wait) <= 0 || !(p[0].revents & (POLLIN | POLLHUP))) continue;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf_.append(chunk, size_t(n));
  }
}

std::string Child::ask(const std::string& line, int timeout_ms) {
  std::string r;
  if (!write_line(line) || !read_line(&r, timeout_ms)) return "";
  return r;
}

void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int st;
  reap(pid_, &st, 10000);
  pid_ = -1;
}

int Child::finish(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (in_ >= 0) close(in_);
  in_ = -1;
  int st = 0;
  if (!reap(pid_, &st, timeout_ms)) {
    kill();
    return -1;
  }
  pid_ = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string unique_name(const char* what) {
  static std::atomic<int> n{0};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::string("test-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(ts.tv_nsec) +
         "-" + std::to_string(n++);
}

}  // namespace systest
