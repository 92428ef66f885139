// A program the kernel-layer tests start. The first argument picks what it
// does; its exit status is what the test checks.
//   exit N            DosExit(EXIT_PROCESS, N)
//   thread N          DosExit(EXIT_THREAD, N) from the only thread
//   lastthread N      the main thread ends, a second thread then calls
//                     DosExit(EXIT_THREAD, N) as the last thread
//   signal N          dies of signal N
//   open PATH MODE    exits with the result of DosOpen(PATH, open if exists, MODE)
//   touch PATH        creates PATH
//   args OUT ...      writes its arguments (after OUT) to OUT, one per line
//   env OUT NAME      writes the value of NAME (or "<unset>") to OUT
// Without a mode it exits with 99, with an unknown one 97.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"

namespace {

void* last_thread(void* code) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DosExit(EXIT_THREAD, static_cast<USHORT>(reinterpret_cast<uintptr_t>(code)));
  return nullptr;
}

int write_file(const char* path, const std::string& text) {
  FILE* f = fopen(path, "w");
  if (!f) return 100;
  fputs(text.c_str(), f);
  fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 99;
  std::string mode = argv[1];
  int n = argc > 2 ? atoi(argv[2]) : 0;
  if (mode == "exit") DosExit(EXIT_PROCESS, static_cast<USHORT>(n));
  if (mode == "thread") DosExit(EXIT_THREAD, static_cast<USHORT>(n));
  if (mode == "lastthread") {
    pthread_t t;
    pthread_create(&t, nullptr, last_thread, reinterpret_cast<void*>(static_cast<uintptr_t>(n)));
    pthread_exit(nullptr);
  }
  if (mode == "signal") {
    signal(n, SIG_DFL);  // past the sanitizer's own handlers
    raise(n);
    return 98;
  }
  if (mode == "open" && argc == 4) {
    HFILE hf = 0;
    USHORT action = 0;
    USHORT rc = DosOpen(argv[2], &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                        static_cast<USHORT>(strtoul(argv[3], nullptr, 0)), 0);
    if (rc == NO_ERROR) DosClose(hf);
    return rc;
  }
  if (mode == "touch" && argc == 3) return write_file(argv[2], "touched");
  if (mode == "args" && argc >= 3) {
    std::string text;
    for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
    return write_file(argv[2], text);
  }
  if (mode == "env" && argc == 4) {
    const char* v = getenv(argv[3]);
    return write_file(argv[2], v ? v : "<unset>");
  }
  return 97;
}
