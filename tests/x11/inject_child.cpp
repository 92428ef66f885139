// Presses keys and a button through the backend's injection and then ends
// in the way its argument names, without releasing anything itself:
//   exit     exit(0)            sigterm  SIGTERM     sigint  SIGINT
//   abort    abort()            segv     a bad write  close  close(), exit(0)
// Prints "pressed" once the keys are down.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/x11/x11_table.h"
#include "pl_keys.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) return 2;
  pl::backend::Backend& b = pl::x11::table();
  if (!b.open(pl::backend::Sink{})) return 3;
  const uint16_t scans[] = {0x1E, SC_LSHIFT, SC_RCTRL, SC_UP};
  for (uint16_t s : scans)
    if (!b.inject_key(s, true)) return 4;
  if (!b.inject_button(1, true)) return 5;
  std::printf("pressed\n");
  const char* how = argv[1];
  if (!std::strcmp(how, "exit")) std::exit(0);
  if (!std::strcmp(how, "close")) {
    b.close();
    std::exit(0);
  }
  if (!std::strcmp(how, "sigterm")) raise(SIGTERM);
  if (!std::strcmp(how, "sigint")) raise(SIGINT);
  if (!std::strcmp(how, "abort")) std::abort();
  if (!std::strcmp(how, "segv")) {
    volatile uintptr_t bad = 8;  // not null: the sanitizers let the fault happen
    *reinterpret_cast<volatile int*>(bad) = 1;
  }
  pause();
  return 1;
}
