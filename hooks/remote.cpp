// The remote-control exports: each call runs in the calling program, posts
// one request to the main window and, for open and command requests, waits
// on the completion semaphore until the main window clears it. Results come
// back through the one shared return value.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "hooks_internal.h"
#include "pl_win.h"

using namespace klv::hooks;

namespace {

void set_rv(USHORT v) { word(shared().remoteReturn).store(v); }
USHORT rv() { return word(shared().remoteReturn).load(); }
HWND app() { return word(shared().notifyWindow).load(); }

// A post to the main window; with no main window registered it fails (a
// window handle of 0 would post into the caller's own queue).
BOOL post_app(USHORT msg, MPARAM mp1, MPARAM mp2) {
  HWND h = app();
  return h ? WinPostMsg(h, msg, mp1, mp2) : FALSE;
}

// ---- trace ------------------------------------------------------------------

std::string trace_path() {
  if (const char* p = std::getenv(RMT_LOG_ENV); p && *p) return p;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/')
    return std::string(x) + "/quintaro/remote.log";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return {};
  return std::string(home) + "/.local/state/quintaro/remote.log";
}

// Makes the directories above a file, user-only like the state directory
// they normally are.
void make_parents(const std::string& file) {
  for (size_t i = file.find('/', 1); i != std::string::npos; i = file.find('/', i + 1)) {
    std::string dir = file.substr(0, i);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// Appends one line, text and LF in one write so that lines of clients
// writing at once do not mix. Any failure drops the line.
void trace(const std::string& text) {
  std::string path = trace_path();
  if (path.empty()) return;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    make_parents(path);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  }
  if (fd < 0) return;
  std::string line = text + "\n";
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

// ---- atoms ------------------------------------------------------------------

ATOM add_atom(PCSZ name) { return WinAddAtom(WinQuerySystemAtomTable(), name); }

// Atoms of a request that was never posted: nobody else will delete them.
void drop_atom(ATOM a) {
  if (a) WinDeleteAtom(WinQuerySystemAtomTable(), a);
}

// ---- the completion semaphore -------------------------------------------------

// Creates the completion semaphore. Its name exists while another request
// is outstanding (the semaphore is set), but also for a moment after one
// has completed: the main window clears it, the waiting client wakes, and
// the main window's own handle closes a little later. A request made in
// that moment would be refused although nobody waits; so while the
// semaphore that holds the name is clear, creation is tried again, for at
// most kSemGraceMs.
constexpr long kSemGraceMs = 1000;

bool create_completion_sem(HSYSSEM* sem) {
  for (long waited = 0;; ++waited) {
    USHORT rc = DosCreateSem(CSEM_PUBLIC, sem, RMT_SEMNAME);
    if (rc == NO_ERROR) return true;
    if (rc != ERROR_ALREADY_EXISTS || waited >= kSemGraceMs) return false;
    HSEM other = nullptr;
    if (DosOpenSem(&other, RMT_SEMNAME) == NO_ERROR) {
      bool outstanding = DosSemWait(other, SEM_IMMEDIATE_RETURN) != NO_ERROR;
      DosCloseSem(other);
      if (outstanding) return false;  // set: another client waits on it
    }
    usleep(1000);
  }
}

// ---- the common step of the selection exports ---------------------------------

USHORT select_request(USHORT msg, ATOM a1, ATOM a2, USHORT flag, const char* name, const char* what) {
  const std::string api = std::string("RMT_Select") + name;
  trace(" > " + api);
  trace(std::string(" Posting ") + (msg == RMT_SELECT_GROUP ? "RMT_SELECT_GROUP" : "RMT_SELECT_CASE") +
        " msg");
  if (!rmtPostRequest(msg, MPFROM2SHORT(a1, a2), MPFROMSHORT(flag))) {
    trace("WinPostMsg failed");
    trace(std::string("Could not find ") + what);
    drop_atom(a1);
    drop_atom(a2);
  }
  trace(" < " + api);
  return rv();
}

}  // namespace

extern "C" {

BOOL rmtPostRequest(USHORT msg, MPARAM mp1, MPARAM mp2) {
  set_rv(RMT_RC_ACCEPTED);
  if (msg != RMT_COMMAND) {
    BOOL posted = post_app(msg, mp1, mp2);
    if (!posted) set_rv(RMT_RC_POSTFAILED);
    return posted;
  }
  USHORT cmd = LOUSHORT(mp1);
  if (std::find(std::begin(RMT_CMD_ALLOWED), std::end(RMT_CMD_ALLOWED), cmd) == std::end(RMT_CMD_ALLOWED)) {
    set_rv(RMT_RC_NOTFOUND);
    return FALSE;
  }
  HSYSSEM sem = nullptr;
  if (!create_completion_sem(&sem)) {
    set_rv(RMT_RC_NOSEM);
    return FALSE;
  }
  DosSemSet(sem);
  BOOL posted = post_app(msg, mp1, mp2);
  if (posted)
    DosSemWait(sem, RMT_WAIT_MS);  // a time-out counts as done
  else
    set_rv(RMT_RC_POSTFAILED);
  DosCloseSem(sem);
  return posted;
}

JHKAPI USHORT RMT_OPENPRODUCTLEVEL(PCSZ pszProduct, PCSZ pszLevel) {
  trace(" > RMT_OpenProductLevel");
  ATOM product = add_atom(pszProduct), level = add_atom(pszLevel);
  bool posted = false;
  HSYSSEM sem = nullptr;
  if (!create_completion_sem(&sem)) {
    set_rv(RMT_RC_NOSEM);
  } else {
    set_rv(RMT_RC_ACCEPTED);
    DosSemSet(sem);
    posted = post_app(RMT_OPEN_PRODUCTLEVEL, MPFROM2SHORT(product, level), 0) != FALSE;
    if (posted)
      DosSemWait(sem, RMT_WAIT_MS);
    else
      set_rv(RMT_RC_POSTFAILED);
    DosCloseSem(sem);
  }
  if (!posted) {
    drop_atom(product);
    drop_atom(level);
  }
  trace(" < RMT_OpenProductLevel");
  return rv();
}

JHKAPI USHORT RMT_SELECTGROUP(PCSZ pszGroup, USHORT fSelect) {
  return select_request(RMT_SELECT_GROUP, add_atom(pszGroup), 0, fSelect, "Group", "group");
}

JHKAPI USHORT RMT_SELECTCASE(PCSZ pszGroup, PCSZ pszCase, USHORT fSelect) {
  ATOM group = add_atom(pszGroup);
  return select_request(RMT_SELECT_CASE, group, add_atom(pszCase), fSelect, "Case", "case");
}

JHKAPI USHORT RMT_RUNSELECTEDCASES(USHORT fForever) {
  trace(" > RMT_RunSelectedCases");
  trace("hwndApp =");
  char hex[16];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(app()));
  trace(hex);
  if (fForever) {
    trace("Posting IDM_RUNFOREVER");
    if (!rmtPostRequest(RMT_COMMAND, MPFROMSHORT(RMT_CMD_RUNFOREVER), 0)) trace("WinPostMsg failed");
  } else {
    trace("Posting IDM_RUN");
    if (!rmtPostRequest(RMT_COMMAND, MPFROMSHORT(RMT_CMD_RUN), 0)) set_rv(RMT_RC_POSTFAILED);
  }
  trace(" < RMT_RunSelectedCases");
  return rv();
}

JHKAPI USHORT RMT_RUNCASE(PCSZ pszGroup, PCSZ pszCase, USHORT fForever) {
  USHORT r = RMT_SELECTCASE(pszGroup, pszCase, 1);
  if (r != 0) return r;
  r = RMT_RUNSELECTEDCASES(fForever);
  USHORT r2 = RMT_SELECTCASE(pszGroup, pszCase, 0);
  return r != 0 ? r : r2;
}

JHKAPI USHORT RMT_RUNGROUP(PCSZ pszGroup, USHORT fForever) {
  USHORT r = RMT_SELECTGROUP(pszGroup, 1);
  if (r != 0) return r;
  r = RMT_RUNSELECTEDCASES(fForever);
  USHORT r2 = RMT_SELECTGROUP(pszGroup, 0);
  return r != 0 ? r : r2;
}

JHKAPI USHORT RMT_SETRETURNVALUE(USHORT value) {
  set_rv(value);
  return value;
}

JHKAPI USHORT RMT_QUERYRETURNVALUE(void) { return rv(); }

JHKAPI HWND RMT_QUERYNOTIFYWINDOW(void) { return app(); }

JHKAPI HWND RMT_QUERYREADYWINDOW(PHWND phwndFrame) {
  // The mark first: it is cleared before the window changes and set after,
  // so a mark read here belongs to the window read next. The desktop
  // answers for another process's frame only while that process lives.
  HWND frame = word(shared().readyFrame).load();
  HWND notify = app();
  bool ready = frame && notify && WinIsWindow(0, frame);
  if (phwndFrame) *phwndFrame = ready ? frame : 0;
  return ready ? notify : 0;
}

JHKAPI USHORT RMT_SETHIDEMODE(USHORT fHide) {
  rmtPostRequest(RMT_COMMAND, MPFROMSHORT(RMT_CMD_HIDEMODE), MPFROMSHORT(fHide));
  return 0;
}

JHKAPI USHORT RMT_SETLOGGINGON(USHORT) {
  rmtPostRequest(RMT_COMMAND, MPFROMSHORT(RMT_CMD_LOGGING), 0);
  return 0;
}

}  // extern "C"
