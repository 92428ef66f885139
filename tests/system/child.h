// A helper process driven line by line: the test writes a command on its
// stdin and reads one answer line from its stdout, each with a time limit.
// The destructor closes its stdin, gives it a moment to end and kills it
// otherwise, so no test leaves a process behind whatever happens.
#ifndef TESTS_SYSTEM_CHILD_H
#define TESTS_SYSTEM_CHILD_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace systest {

class Child {
 public:
  // Starts `argv` with the test's environment plus `env` (NAME -> value).
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool write_line(const std::string& line);
  // One line without its newline; false on time-out or end of output.
  // `idle`, when given, runs whenever nothing has arrived for a moment and
  // may return an extra descriptor to watch (or -1).
  bool read_line(std::string* out, int timeout_ms = 10000, std::function<int()> idle = {});
  // write_line + read_line; "" when no answer came.
  std::string ask(const std::string& line, int timeout_ms = 10000);
  // SIGKILL and reap.
  void kill();
  // Closes stdin and waits for the exit status (-1 on time-out or signal).
  int finish(int timeout_ms = 10000);

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

// A name no other test (or run) uses.
std::string unique_name(const char* what);

}  // namespace systest

#endif
