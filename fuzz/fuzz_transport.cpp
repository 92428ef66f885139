// The frames of the desktop's cross-process transport: any bytes arriving
// on a connection to a listening process. Every whole post frame meant for
// this process is delivered once, in order, with its fields; every whole
// send frame is answered with a reply carrying its sequence number (status
// 1 exactly when it was meant for us and delivered); a trailing fragment,
// other kinds and frames for other processes deliver nothing.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "system/proc.h"
#include "system/transport.h"

namespace {

namespace tp = pl::sys::transport;
using pl::sys::Frame;

struct Delivered {
  bool send;
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
};
std::vector<Delivered> g_got;
std::string g_path;

bool onPost(HWND h, USHORT m, MPARAM a, MPARAM b) {
  g_got.push_back({false, h, m, a, b});
  return true;
}
MRESULT onSend(HWND h, USHORT m, MPARAM a, MPARAM b) {
  g_got.push_back({true, h, m, a, b});
  return MRESULT(a ^ b ^ 0x5A5A);
}
bool onSendAnswered(HWND h, USHORT m, MPARAM a, MPARAM b, MRESULT* result) {
  *result = onSend(h, m, a, b);
  return true;
}

bool noPeer(uint8_t, pl::sys::Peer*) { return false; }

void listenOnce() {
  if (!g_path.empty()) return;
  char dir[] = "/tmp/qro-fuzz-transport-XXXXXX";
  FUZZ_CHECK(mkdtemp(dir) != nullptr);
  g_path = std::string(dir) + "/s";
  pl::sys::TransportHooks hooks;
  hooks.resolve = noPeer;
  hooks.deliver_post = onPost;
  hooks.deliver_send = onSendAnswered;
  std::string err;
  FUZZ_CHECK(tp::listen(g_path, hooks, &err));
  // The socket and its directory go when the fuzzer ends.
  atexit([] {
    tp::close();
    rmdir(g_path.substr(0, g_path.rfind('/')).c_str());
  });
}

}  // namespace

FUZZ_ENTRY(transport) {
  listenOnce();
  g_got.clear();
  // Frames aimed at us: a byte of the input picks whether each whole frame's
  // to_pid is rewritten to ours, so both kinds of frame are met often.
  std::vector<unsigned char> bytes(data, data + size);
  const size_t whole = size / sizeof(Frame);
  const uint32_t me = uint32_t(pl::sys::self_pid());
  for (size_t i = 0; i < whole; ++i) {
    unsigned char* f = bytes.data() + i * sizeof(Frame);
    if (f[offsetof(Frame, reserved)] & 1) std::memcpy(f + offsetof(Frame, to_pid), &me, 4);
  }

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(fd >= 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, g_path.c_str(), g_path.size() + 1);
  FUZZ_CHECK(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
  if (size) FUZZ_CHECK(write(fd, bytes.data(), size) == ssize_t(size));
  FUZZ_CHECK(shutdown(fd, SHUT_WR) == 0);

  // Pump until the transport has read everything and closed its end.
  std::string replies;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (bool closed = false; !closed;) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < until);
    tp::pump();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) replies.append(buf, size_t(n));
    closed = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  }
  close(fd);

  size_t got = 0, reply = 0;
  FUZZ_CHECK(replies.size() % sizeof(Frame) == 0);
  for (size_t i = 0; i < whole; ++i) {
    Frame f;
    std::memcpy(&f, bytes.data() + i * sizeof(Frame), sizeof f);
    const bool mine = f.to_pid == me;
    if (f.kind == pl::sys::kFrameSend) {
      FUZZ_CHECK(reply < replies.size() / sizeof(Frame));
      Frame r;
      std::memcpy(&r, replies.data() + reply++ * sizeof(Frame), sizeof r);
      FUZZ_CHECK(r.kind == pl::sys::kFrameReply);
      FUZZ_CHECK(r.seq == f.seq);
      FUZZ_CHECK(r.status == (mine ? 1 : 0));
      if (mine) FUZZ_CHECK(r.mp1 == (f.mp1 ^ f.mp2 ^ 0x5A5A));
    }
    if ((f.kind == pl::sys::kFramePost || f.kind == pl::sys::kFrameSend) && mine) {
      FUZZ_CHECK(got < g_got.size());
      const Delivered& d = g_got[got++];
      FUZZ_CHECK(d.send == (f.kind == pl::sys::kFrameSend));
      FUZZ_CHECK(d.hwnd == f.hwnd && d.msg == f.msg && d.mp1 == f.mp1 && d.mp2 == f.mp2);
    }
  }
  FUZZ_CHECK(got == g_got.size());
  FUZZ_CHECK(reply == replies.size() / sizeof(Frame));
  return 0;
}
