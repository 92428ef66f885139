// Recording Files that cannot be replayed, as a table the replay's and the
// run's tests share: each row makes a real file system object in the place
// of a case's Recording File. And a watch on a FIFO that frees a reader
// blocked in opening it, so that a program that waits there fails its test
// instead of hanging it.
#ifndef TESTS_REPLAY_BROKEN_FILES_H
#define TESTS_REPLAY_BROKEN_FILES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace brokenfiles {

// Two whole records of zeros: what a good file would hold.
inline void two_records(const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(52, '\0'); }

struct BrokenFile {
  const char* what;
  void (*make)(const std::string& path);
  bool fReadByRoot;  // only permission bits stop it, and root reads through them
};

inline const BrokenFile kBrokenFiles[] = {
    {"missing", [](const std::string&) {}, false},
    {"a directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }, false},
    {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, false},
    {"a link to a character device", [](const std::string& p) { (void)!symlink("/dev/null", p.c_str()); },
     false},
    {"a link to itself", [](const std::string& p) { (void)!symlink(p.c_str(), p.c_str()); }, false},
    {"without read permission",
     [](const std::string& p) {
       two_records(p);
       chmod(p.c_str(), 0);
     },
     true},
};

// TRUE when this row cannot be made broken here (root reads through
// permission bits); says so on standard output.
inline bool skip_row(const BrokenFile& b) {
  if (!b.fReadByRoot || geteuid() != 0) return false;
  printf("Row \"%s\" left out: running as root, which reads a file whatever its permission bits\n", b.what);
  return true;
}

// Watches a FIFO from its own thread: after `grace_ms` it opens the FIFO for
// writing, without waiting, again and again until it is destroyed. An open
// succeeds only while somebody has the FIFO open for reading, which frees a
// reader blocked in its open (it then reads the end of the file); held()
// tells that this happened.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path, int grace_ms = 5000)
      : path_(std::move(path)), thread_([this, grace_ms] { run(grace_ms); }) {}
  ~FifoWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  bool held() const { return held_; }

 private:
  void run(int grace_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cv_.wait_for(lock, std::chrono::milliseconds(grace_ms), [this] { return stop_; })) return;
    while (!cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; })) {
      struct stat st;
      if (lstat(path_.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;  // only ever a FIFO
      int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        held_ = true;
        close(fd);
      }
    }
  }
  std::string path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<bool> held_{false};
  std::thread thread_;
};

}  // namespace brokenfiles

#endif
