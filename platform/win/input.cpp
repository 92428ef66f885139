// Keyboard and pointer input: raw backend events become queue messages.
#include "state.h"

namespace pl::win {

namespace {
POINTL g_pointer{0, 0};
}

void input_init(backend::Sink&) {}
void input_window_gone(HWND) {}
void input_reset() {}
POINTL pointer_pos() { return g_pointer; }
USHORT shift_flags() { return 0; }

}  // namespace pl::win
