// The library's own module handle, for its resources.
#include <atomic>

#include "klvutils.h"
#include "pl_dos.h"

namespace {

// Kept once found. Module handles belong to the process that asked, so
// the slot is the process's own; concurrent first calls store the same value.
std::atomic<HMODULE> g_module{0};

}  // namespace

extern "C" {

KLVAPI HMODULE UTL_GETMODHANDLE(void) {
  HMODULE h = g_module.load(std::memory_order_acquire);
  if (h != 0) return h;
  if (DosGetModHandle("KLVUTILS", &h) != NO_ERROR) return 0;  // ask again next time
  g_module.store(h, std::memory_order_release);
  return h;
}

}  // extern "C"
