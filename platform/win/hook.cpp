// Journal hooks.
#include "state.h"

namespace pl::win {

void record_input(const QMSG&, HMQ) {}
bool playback_active() { return false; }
uint64_t playback_pump() { return 0; }
uint64_t extra_deadline_ns() { return 0; }
void hooks_release_all(HAB) {}

}  // namespace pl::win
