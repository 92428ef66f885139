// Where the layer's own window classes (the standard controls, frames, menus
// and the frame controls) keep their state: a pointer in their window words.
// Shared by controls_internal.h and frame/frame_internal.h.
#ifndef PL_CONTROLS_WINDOW_WORDS_H
#define PL_CONTROLS_WINDOW_WORDS_H

#include "pl_win.h"

namespace pl::ctl {

// Bytes 0..3 of the window words are the application's (a list box keeps
// its list data there); the class's state pointer lives at kStateWord.
constexpr SHORT kStateWord = 8;
constexpr USHORT kWindowWords = 16;

template <class T>
T* state_of(HWND hwnd) {
  return static_cast<T*>(WinQueryWindowPtr(hwnd, kStateWord));
}
inline void set_state(HWND hwnd, void* p) { WinSetWindowPtr(hwnd, kStateWord, p); }

}  // namespace pl::ctl

#endif
