// The other end of the transport tests: listens as slot 2, finds the test
// process (its parent) as slot 1, and does what the test says on stdin.
//   transport_peer echo|hung <own socket> <test's socket>
// echo: handles messages; "post N MSG" posts N messages to the test,
//       "send MSG A B" sends one and prints "<ok> <result>", "received"
//       prints "<count> <in order>" of the posts it got, "ping" -> "pong".
// hung: never looks at its socket; only answers "ping".
//
//   transport_peer flood post|send <socket> <pid> <hwnd> <msg> <conns>
// A misbehaving peer: <conns> threads each connect to <socket> and write
// post (or send) frames for <pid>'s window as fast as the socket takes
// them, never reading a reply; a connection that is dropped is made
// again. Prints "flooding" and goes on until killed.
//   transport_peer raw <socket> <pid> <hwnd> <msg> <mp1>
// Writes one send frame as it stands and prints "reply <status> <result>"
// or "no reply" (after 3 s).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/transport.h"

namespace {

std::string g_test_socket;
std::vector<MPARAM> g_posts;
constexpr HWND kTestWindow = 0x01000010;

bool resolve(uint8_t slot, pl::sys::Peer* out) {
  if (slot != 1) return false;
  out->path = g_test_socket;
  out->pid = getppid();
  out->start = 0;
  return true;
}

bool on_post(HWND, USHORT, MPARAM mp1, MPARAM) {
  g_posts.push_back(mp1);
  return true;
}

MRESULT on_send(HWND, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == 0x42) {
    // Calls back into the sender while the sender waits for this reply.
    MRESULT inner = 0;
    if (!pl::sys::transport::send(1, kTestWindow, 0x43, mp1, mp2, &inner)) return 0;
    return inner + 1000;
  }
  return mp1 + mp2;
}

std::string run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "ping") return "pong";
  if (cmd == "post") {
    int n = 0;
    unsigned msg = 0;
    in >> n >> msg;
    int ok = 0;
    for (int i = 0; i < n; ++i)
      if (pl::sys::transport::post(1, kTestWindow, USHORT(msg), MPARAM(i), MPARAM(~i))) ++ok;
    return "posted " + std::to_string(ok);
  }
  if (cmd == "send") {
    unsigned msg = 0;
    MPARAM a = 0, b = 0;
    in >> msg >> a >> b;
    MRESULT r = 0;
    bool ok = pl::sys::transport::send(1, kTestWindow, USHORT(msg), a, b, &r);
    return std::to_string(ok) + " " + std::to_string(r);
  }
  if (cmd == "received") {
    bool in_order = true;
    for (size_t i = 0; i < g_posts.size(); ++i) in_order &= g_posts[i] == MPARAM(i);
    return std::to_string(g_posts.size()) + " " + std::to_string(in_order);
  }
  return "unknown command: " + cmd;
}

int connect_to(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

pl::sys::Frame frame(bool send, char** argv, uint32_t seq) {
  pl::sys::Frame f{};
  f.kind = send ? pl::sys::kFrameSend : pl::sys::kFramePost;
  f.seq = seq;
  f.to_pid = uint32_t(std::strtoul(argv[3], nullptr, 0));
  f.hwnd = uint32_t(std::strtoul(argv[4], nullptr, 16));
  f.msg = uint16_t(std::strtoul(argv[5], nullptr, 16));
  f.mp1 = std::strtoull(argv[6], nullptr, 0);
  return f;
}

int flood(char** argv) {
  bool send = std::strcmp(argv[1], "send") == 0;
  std::string path = argv[2];
  int conns = std::atoi(argv[6]);
  std::printf("flooding\n");
  std::fflush(stdout);
  std::vector<std::thread> threads;
  for (int t = 0; t < conns; ++t)
    threads.emplace_back([&, t] {
      std::vector<pl::sys::Frame> burst(64);
      uint32_t seq = 0;
      for (;;) {
        int fd = connect_to(path);
        if (fd < 0) {
          usleep(1000);
          continue;
        }
        for (;;) {
          for (auto& f : burst) {
            f = frame(send, argv, ++seq);
            f.mp1 = seq + uint64_t(t) * 1000000000u;
          }
          if (::send(fd, burst.data(), burst.size() * sizeof burst[0], MSG_NOSIGNAL) <= 0) break;
        }
        close(fd);
      }
    });
  for (auto& th : threads) th.join();
  return 0;
}

int raw(char** argv) {
  int fd = connect_to(argv[2]);
  if (fd < 0) {
    std::printf("no connection\n");
    return 1;
  }
  pl::sys::Frame f = frame(true, argv, 77);
  if (write(fd, &f, sizeof f) != ssize_t(sizeof f)) return 1;
  pollfd p{fd, POLLIN, 0};
  pl::sys::Frame r{};
  if (poll(&p, 1, 3000) > 0 && read(fd, &r, sizeof r) == ssize_t(sizeof r))
    std::printf("reply %u %llu\n", unsigned(r.status), static_cast<unsigned long long>(r.mp1));
  else
    std::printf("no reply\n");
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "raw") == 0) return raw(argv);
  if (argc == 8 && std::strcmp(argv[1], "flood") == 0) return flood(argv + 1);
  if (argc != 4) return 2;
  bool hung = std::strcmp(argv[1], "hung") == 0;
  g_test_socket = argv[3];
  pl::sys::TransportHooks hooks;
  hooks.resolve = resolve;
  hooks.deliver_post = on_post;
  hooks.deliver_send = [](HWND h, USHORT m, MPARAM a, MPARAM b, MRESULT* r) {
    *r = on_send(h, m, a, b);
    return true;
  };
  std::string err;
  if (!pl::sys::transport::listen(argv[2], hooks, &err)) {
    std::printf("error %s\n", err.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::string buf;
  for (;;) {
    pollfd p[2] = {{0, POLLIN, 0}, {hung ? -1 : pl::sys::transport::fd(), POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents & POLLIN) pl::sys::transport::pump();
    if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
    char chunk[1024];
    ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, size_t(n));
    for (size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      std::printf("%s\n", run(line).c_str());
      std::fflush(stdout);
    }
  }
  pl::sys::transport::close();
  return 0;
}
