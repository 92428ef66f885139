// The seam between the window manager core (platform/win) and the desktop
// shared by processes (platform/system).
//
// A window handle names its owning process: the top byte of an HWND is the
// process's slot in the desktop (0 while no desktop is attached), 0xFF marks a
// foreign pseudo-handle of the display backend. The core owns the windows of
// this process; whatever it cannot answer from its own windows it asks the
// desktop through this table. Each entry has a harmless default ("no such
// window", "not sent"), so the core works alone in a test without a desktop.
#ifndef PL_WIN_REMOTE_H
#define PL_WIN_REMOTE_H

#include <cstdint>

#include "pl_types.h"

namespace pl::remote {

constexpr int kTextMax = 80;  // characters of a window's text the desktop keeps
constexpr int kClassMax = 64;

// What the desktop keeps of a top-level window (child of HWND_DESKTOP).
struct TopLevel {
  HWND hwnd;
  USHORT id;
  bool visible;
  char cls[kClassMax];      // class name, NUL-terminated
  char text[kTextMax + 1];  // first 80 characters of the text
};

struct Desktop {
  // This process's slot (1..254), or 0 when no desktop is attached.
  uint8_t (*slot)() = nullptr;

  // The core reports every change of its top-level windows. z-order is
  // reported as the whole front-to-back list of this process's top-levels.
  void (*toplevel_changed)(const TopLevel&) = nullptr;
  void (*toplevel_destroyed)(HWND) = nullptr;
  void (*toplevel_zorder)(const HWND* front_to_back, int n) = nullptr;

  // Questions about a window of another process.
  bool (*query)(HWND, TopLevel* out) = nullptr;
  // Top-level windows of every process, front to back; returns how many
  // were written (at most max).
  int (*enumerate)(HWND* out, int max) = nullptr;

  // Messages to a window of another process. post: false when the target is
  // dead or its queue is full (never blocks). send: false when no reply came
  // within the time limit; while waiting, sends arriving for this process
  // are handled.
  bool (*post)(HWND, USHORT msg, MPARAM mp1, MPARAM mp2) = nullptr;
  bool (*send)(HWND, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT* result) = nullptr;

  // The descriptor the message loop polls for incoming messages, or -1;
  // pump() receives and delivers them (posts into the target window's queue
  // through WinPostMsg, sends through WinSendMsg with the reply sent back).
  int (*fd)() = nullptr;
  void (*pump)() = nullptr;
};

// The table the core calls (defined in platform/win with every entry at its
// default); platform/system fills it in when it attaches the process to its
// desktop. Visible outside the library so that tests can stand in for it.
// The core may call the change reports while it holds its own lock: they
// must not call back into Win* functions.
__attribute__((visibility("default"))) Desktop& desktop();

// Messages whose parameters are pointers (window and control data, texts,
// buffers, structures to fill). An address means nothing in another process:
// such a message never crosses to another process's window, in either
// direction. The one table of them lives in platform/win/send.cpp.
bool pointer_message(USHORT msg);

// Delivers a post that came from another process, as WinPostMsg would, but
// only into the first eighth of the window's queue: posts of peers wait
// (in their sockets) while the process works through what it has, and
// what the process posts itself always finds room. 1 posted, 0 refused
// (no such window, a pointer message), -1 no room now.
constexpr size_t kPeerQueueShare = 8;
int post_from_peer(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Called by WinInitialize and WinTerminate. platform/system defines them; the
// core carries weak stand-ins that attach nothing, so it links and runs alone.
bool attach();
void detach();

}  // namespace pl::remote

#endif
