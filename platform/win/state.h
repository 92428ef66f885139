// State of the window manager that only platform/win touches: anchor blocks,
// the window table, classes, focus, enumerations and system values.
#ifndef PL_WIN_STATE_H
#define PL_WIN_STATE_H

#include <condition_variable>
#include <set>
#include <unordered_map>

#include "win_internal.h"

namespace pl::win {

// Handles of one process: top byte the desktop slot, low 24 bits a counter
// that starts here and never repeats within the life of the process.
constexpr uint32_t kFirstHandle = 0x10;
constexpr uint32_t kHandleMask = 0x00FFFFFFu;
constexpr size_t kDefaultQueueSize = 1024;  // posted messages, WinCreateMsgQueue(cmsg 0)
constexpr HAB kFirstHab = 1;
constexpr HMQ kFirstHmq = 0x100;
constexpr HENUM kFirstHenum = 0x200;
// Timers started with a null window get ids from here up.
constexpr USHORT kFirstQueueTimerId = 0x8000;

struct Enumeration {
  std::vector<HWND> list;
  size_t next = 0;
  uint64_t thread = 0;
};

struct State {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  Window desktop;
  Window object;
  std::map<std::string, std::shared_ptr<Class>> classes;
  std::map<HMQ, std::shared_ptr<Queue>> queues;
  std::set<HAB> habs;
  std::map<HENUM, Enumeration> enums;
  HAB next_hab = kFirstHab;
  HMQ next_hmq = kFirstHmq;
  HENUM next_henum = kFirstHenum;
  uint32_t next_counter = kFirstHandle;
  uint8_t slot = 0;
  bool open = false;  // backend opened by the first WinInitialize
  HWND focus = 0;
  HWND active = 0;
  HWND capture = 0;  // WinSetCapture: pointer input goes here
  LONG sysvalues[SV_CSYSVALUES] = {};
  std::condition_variable sent_cv;  // replies for senders without a queue
};

State& S();

struct ThreadState {
  HAB hab = 0;
  std::shared_ptr<Queue> queue;
  int send_depth = 0;
  ULONG last_error = 0;
};
ThreadState& T();

inline void set_error(ULONG e) { T().last_error = e; }

// ---- the files of platform/win ----------------------------------------------
// Each file calls only the files listed before it (their internal functions
// and their Win* entries); the one exception is window.cpp, which calls
// focus_gone (pos.cpp) when a window dies. What a file listed later must
// reach, it is handed at WinInitialize (input_init) or plugs in through
// paint_hooks() and input_hooks().
//   state.cpp      the mutex, S() and T(), handles, queues, registries, classes
//   sysvalues.cpp  system values and the alarm
//   send.cpp       calling a window's procedure, on its thread or from another
//   surface.cpp    pixel buffers, backend surfaces, presentation parameters
//   window.cpp     window objects and their relations, words, text
//   pos.cpp        positions, visibility, enabling, focus and activation
//   paint.cpp      invalid regions, WM_PAINT, window presentation spaces
//   input.cpp      keyboard and pointer events into input messages
//   hook.cpp       the journal's record and playback hooks
//   msg.cpp        posting, the message loop and its wait, timers,
//                  WinDefWindowProc
//   anchor.cpp     anchor blocks and message queues; opens the backend

// Helpers used across platform/win (caller holds the mutex unless it says).

// state.cpp
void remove_window_messages(HWND hwnd);
// The functions add_system_classes collected, in the order they were added.
std::vector<SystemClassFn>& class_registrars();

// sysvalues.cpp
void reset_sysvalues();

// send.cpp
// Delivers the sends other threads made to q (mutex held on entry and exit).
void process_sent(Lock& l, Queue& q);
MRESULT call_proc(Lock& l, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// surface.cpp
// Sizes a top-level's pixel buffer to the window, the old pels kept at the
// bottom left.
void resize_pixels(Window& w);
// Takes WinCreateWindow's PRESPARAMS into the window's presentation parameters.
void parse_pres(Window& w, const void* pres);
// Repositions the backend surface of a top-level (mutex held). A restack
// that leaves it in front of every visible top-level raises the surface on
// the display as well.
void sync_surface(Lock& l, HWND hwnd, bool place, bool show, bool restack);
// A top-level asked to come to the front that already is there in the
// layer's order: on a shared display another program's window may still
// cover it, so its surface is raised (mutex held).
void raise_surface(Lock& l, HWND hwnd);
// Tells the backend whose window owns a top-level's surface (mutex held).
void sync_surface_owner(Lock& l, HWND hwnd);
// A pop-up showed, hid or went: the display's input is held for the
// pop-ups that show, or given back when none does (mutex held).
void sync_popup_grab(Lock& l);

// window.cpp
bool is_descendant(HWND hwnd, HWND ancestor);  // strict
void report_toplevel(HWND hwnd);               // tells the desktop (mutex held)
void report_zorder();                          // mutex held
// WM_DESTROY to a window, its owned windows and its children, then their
// handles become invalid from the leaves up (mutex held; released while the
// messages are sent).
void destroy_tree(Lock& l, HWND hwnd);

// pos.cpp
// WM_SETFOCUS / WM_ACTIVATE sequence to a new focus window (mutex held on
// entry and exit, released while messages are sent).
bool change_focus(Lock& l, HWND to);
// Moves the focus out of a subtree that is being destroyed.
void focus_gone(Lock& l, HWND root);

}  // namespace pl::win

#endif
