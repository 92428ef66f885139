#include "command_loop.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace testsupport {

void answer(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void serve_lines(Command run) {
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") answer(run(line));
}

void serve_window(HAB hab, HWND window, USHORT msg) {
  char ready[32];
  std::snprintf(ready, sizeof ready, "ready %x", unsigned(window));
  answer(ready);
  std::thread reader([window, msg] {
    std::string line;
    while (std::getline(std::cin, line)) {
      auto* copy = new std::string(line);
      if (!WinPostMsg(window, msg, MPARAM(copy), 0)) delete copy;
      if (line == "exit") return;
    }
    WinPostMsg(window, WM_QUIT, 0, 0);
  });
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
  // The loop ends on what the reader sent last ("exit" or WM_QUIT), so the
  // reader has ended or is about to.
  reader.join();
}

void answer_posted(HWND window, MPARAM mp1, Command run) {
  std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(mp1));
  if (*line == "exit")
    WinPostMsg(window, WM_QUIT, 0, 0);
  else
    answer(run(*line));
}

}  // namespace testsupport
