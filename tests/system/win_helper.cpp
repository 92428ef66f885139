// A windowed process of the desktop: one top-level window of class
// "QroTestWin" with the identifier and title given on the command line,
// and a message loop. Commands come one per line on stdin (a reader thread
// posts each to the window, so they run on the loop's thread in queue order);
// each prints one answer line.
//
//   win_helper ID TITLE
//   -> "ready HWND"                       (handles in hex)
//   enum                 -> "H class id visible text|..." of HWND_DESKTOP's children
//   text H | textlen H | class H | iswin H | id H | visible H | parent H
//   post H MSG N         -> "posted K": N posts of MSG with mp1 = 0..N-1
//   send H MSG A B       -> the result of WinSendMsg
//   senderr H MSG A | posterr H MSG A -> "<result> <WinGetLastError in hex>"
//   received             -> "N in-order" of the 0x1001 posts this window got
//   settext TEXT | hide  -> "ok"
//   second ID TITLE      -> the handle of one more top-level window
//   raise H              -> "ok": H to the front of this process's windows
//   hang MS              -> blocks the loop for MS, then "woke"
//   exit                 -> ends the loop and leaves
//
// The window answers sends: 0x2001 -> mp1 + mp2; 0x2042 -> sends 0x2043
// with mp1 back to window mp2 and answers that result + 1000; 0x2043 ->
// mp1 * 10.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "command_loop.h"
#include "platform.h"

namespace {

constexpr USHORT kCommand = WM_USER + 0x100;
HWND g_self = 0;
HAB g_hab = 0;
std::vector<MPARAM> g_posts;

std::string hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", unsigned(v));
  return b;
}

HWND parse_hwnd(std::istringstream& in) {
  std::string s;
  in >> s;
  return HWND(std::strtoul(s.c_str(), nullptr, 16));
}

std::string describe(HWND h) {
  char cls[80] = "", text[100] = "";
  WinQueryClassName(h, sizeof cls, cls);
  WinQueryWindowText(h, sizeof text, text);
  return hex(h) + " " + cls + " " + std::to_string(WinQueryWindowUShort(h, QWS_ID)) + " " +
         std::to_string(WinIsWindowVisible(h)) + " " + text;
}

std::string run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "enum") {
    std::string out;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    for (HWND h; (h = WinGetNextWindow(e)) != 0;) out += (out.empty() ? "" : "|") + describe(h);
    WinEndEnumWindows(e);
    return out;
  }
  if (cmd == "text") {
    char buf[100] = "";
    SHORT n = WinQueryWindowText(parse_hwnd(in), sizeof buf, buf);
    return std::to_string(n) + " " + buf;
  }
  if (cmd == "textlen") return std::to_string(WinQueryWindowTextLength(parse_hwnd(in)));
  if (cmd == "class") {
    char buf[80] = "";
    SHORT n = WinQueryClassName(parse_hwnd(in), sizeof buf, buf);
    return std::to_string(n) + " " + buf;
  }
  if (cmd == "iswin") return std::to_string(WinIsWindow(g_hab, parse_hwnd(in)));
  if (cmd == "id") return std::to_string(WinQueryWindowUShort(parse_hwnd(in), QWS_ID));
  if (cmd == "visible") return std::to_string(WinIsWindowVisible(parse_hwnd(in)));
  if (cmd == "parent") return hex(WinQueryWindow(parse_hwnd(in), QW_PARENT));
  if (cmd == "post") {
    HWND h = parse_hwnd(in);
    unsigned msg = 0;
    int n = 0;
    in >> std::hex >> msg >> std::dec >> n;
    int ok = 0;
    for (int i = 0; i < n; ++i) ok += WinPostMsg(h, USHORT(msg), MPARAM(i), 0) ? 1 : 0;
    return "posted " + std::to_string(ok);
  }
  if (cmd == "send") {
    HWND h = parse_hwnd(in);
    unsigned msg = 0;
    std::string a, b;
    in >> std::hex >> msg >> a >> b;
    MPARAM mp1 = std::strtoull(a.c_str(), nullptr, 0), mp2 = std::strtoull(b.c_str(), nullptr, 0);
    return std::to_string(WinSendMsg(h, USHORT(msg), mp1, mp2));
  }
  if (cmd == "senderr" || cmd == "posterr") {
    HWND h = parse_hwnd(in);
    unsigned msg = 0;
    std::string a;
    in >> std::hex >> msg >> a;
    MPARAM mp1 = std::strtoull(a.c_str(), nullptr, 0);
    WinGetLastError(g_hab);
    ULONG r = cmd == "senderr" ? ULONG(WinSendMsg(h, USHORT(msg), mp1, 0))
                               : ULONG(WinPostMsg(h, USHORT(msg), mp1, 0));
    char err[16];
    std::snprintf(err, sizeof err, "%lx", static_cast<unsigned long>(WinGetLastError(g_hab)));
    return std::to_string(r) + " " + err;
  }
  if (cmd == "received") {
    bool in_order = true;
    for (size_t i = 0; i < g_posts.size(); ++i) in_order &= g_posts[i] == MPARAM(i);
    return std::to_string(g_posts.size()) + " " + std::to_string(in_order);
  }
  if (cmd == "settext") {
    std::string t;
    std::getline(in >> std::ws, t);
    WinSetWindowText(g_self, const_cast<PSZ>(t.c_str()));
    return "ok";
  }
  if (cmd == "hide") {
    WinShowWindow(g_self, FALSE);
    return "ok";
  }
  if (cmd == "second") {
    int id = 0;
    std::string t;
    in >> id;
    std::getline(in >> std::ws, t);
    return hex(WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("QroTestWin"), const_cast<PSZ>(t.c_str()),
                               WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP, USHORT(id), nullptr, nullptr));
  }
  if (cmd == "raise") {
    WinSetWindowPos(parse_hwnd(in), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    return "ok";
  }
  if (cmd == "hang") {
    long ms = 0;
    in >> ms;
    usleep(useconds_t(ms) * 1000);
    return "woke";
  }
  return "unknown command: " + cmd;
}

MRESULT proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case kCommand:
      testsupport::answer_posted(hwnd, mp1, run);
      return 0;
    case 0x1001:
      g_posts.push_back(mp1);
      return 0;
    case 0x2001:
      return mp1 + mp2;
    case 0x2042:
      return WinSendMsg(HWND(mp2), 0x2043, mp1, 0) + 1000;
    case 0x2043:
      return mp1 * 10;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  g_hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(g_hab, 0);
  if (!g_hab || !hmq || !WinRegisterClass(g_hab, const_cast<PSZ>("QroTestWin"), proc, 0, 0)) return 1;
  g_self = WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>("QroTestWin"), argv[2], WS_VISIBLE, 0, 0, 100, 100,
                           0, HWND_TOP, USHORT(std::atoi(argv[1])), nullptr, nullptr);
  if (!g_self) return 1;
  testsupport::serve_window(g_hab, g_self, kCommand);
  WinDestroyWindow(g_self);
  WinDestroyMsgQueue(hmq);
  WinTerminate(g_hab);
  return 0;
}
