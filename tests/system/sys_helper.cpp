// A process of the desktop that does what the test tells it, one command
// per line on stdin, one answer line per command on stdout. Its desktop is
// chosen by the environment the test gives it (QUINTARO_DESKTOP).
//
// Commands (numbers in decimal; H is an index into this process's handles):
//   atom.add S | atom.find S        -> atom
//   atom.del A | atom.usage A | atom.len A -> result
//   atom.name A CCH                 -> count text
//   sem.create NAME EXCL | sem.open NAME -> rc H
//   sem.set H | sem.clear H | sem.close H -> rc
//   sem.wait H MS | sem.setwait H MS      -> rc (answers when the wait ends)
//   block NAME SIZE FILL            -> rc   (FILL: the initial bytes, repeated)
//   block.read OFF LEN | block.write OFF TEXT
//   ram.block NAME                  -> rc   (a block holding a counter and its DOSFSRSEM)
//   ram.req MS | ram.clear          -> rc
//   ram.hammer N THREADS            -> "overlaps O died D errors E"
//   ram.count                       -> counter
//   atom.churn                      -> "churning", then adds and deletes atoms
//                                      (taking the desktop lock) until killed
//   exit
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_loop.h"
#include "platform.h"

namespace {

struct Counter {
  DOSFSRSEM sem;
  volatile ULONG counter;
  volatile ULONG inside;
};

std::vector<HSEM> g_handles;
unsigned char* g_block = nullptr;
Counter* g_counter = nullptr;

int keep(HSEM h) {
  g_handles.push_back(h);
  return int(g_handles.size()) - 1;
}

HSEM handle(int i) { return i >= 0 && size_t(i) < g_handles.size() ? g_handles[size_t(i)] : nullptr; }

struct HammerResult {
  int overlaps = 0, died = 0, errors = 0;
};

void hammer(int n, HammerResult* r) {
  for (int i = 0; i < n; ++i) {
    USHORT rc = DosFSRamSemRequest(&g_counter->sem, SEM_INDEFINITE_WAIT);
    if (rc == ERROR_SEM_OWNER_DIED)
      ++r->died;
    else if (rc != NO_ERROR) {
      ++r->errors;
      continue;
    }
    if (g_counter->inside) ++r->overlaps;
    g_counter->inside = 1;
    ULONG v = g_counter->counter;
    if ((i & 63) == 0) sched_yield();  // give the other side a chance to collide
    g_counter->counter = v + 1;
    g_counter->inside = 0;
    if (DosFSRamSemClear(&g_counter->sem) != NO_ERROR) ++r->errors;
  }
}

std::string run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  // Asked once: every later command then takes the desktop lock once.
  static HATOMTBL sys = 0;
  if (!sys) sys = WinQuerySystemAtomTable();
  if (cmd == "atom.add" || cmd == "atom.find") {
    std::string s;
    in >> s;
    return std::to_string(cmd == "atom.add" ? WinAddAtom(sys, s.c_str()) : WinFindAtom(sys, s.c_str()));
  }
  if (cmd == "atom.churn") {
    std::printf("churning\n");
    std::fflush(stdout);
    for (unsigned i = 0;; ++i) {
      std::string s = "churn" + std::to_string(i % 512);
      WinDeleteAtom(sys, WinAddAtom(sys, s.c_str()));
    }
  }
  if (cmd == "atom.del" || cmd == "atom.usage" || cmd == "atom.len") {
    unsigned a = 0;
    in >> a;
    if (cmd == "atom.del") return std::to_string(WinDeleteAtom(sys, ATOM(a)));
    if (cmd == "atom.usage") return std::to_string(WinQueryAtomUsage(sys, ATOM(a)));
    return std::to_string(WinQueryAtomLength(sys, ATOM(a)));
  }
  if (cmd == "atom.name") {
    unsigned a = 0, cch = 0;
    in >> a >> cch;
    std::vector<char> buf(cch + 1, '#');
    USHORT n = WinQueryAtomName(sys, ATOM(a), buf.data(), USHORT(cch));
    return std::to_string(n) + " " + std::string(buf.data(), cch ? std::strlen(buf.data()) : 0);
  }
  if (cmd == "sem.create" || cmd == "sem.open") {
    std::string name;
    int excl = 0;
    in >> name >> excl;
    HSEM h = nullptr;
    USHORT rc = cmd == "sem.create" ? DosCreateSem(excl ? CSEM_PRIVATE : CSEM_PUBLIC, &h, name.c_str())
                                    : DosOpenSem(&h, name.c_str());
    return std::to_string(rc) + " " + std::to_string(rc == NO_ERROR ? keep(h) : -1);
  }
  if (cmd == "sem.set" || cmd == "sem.clear" || cmd == "sem.close") {
    int h = -1;
    in >> h;
    USHORT rc = cmd == "sem.set"     ? DosSemSet(handle(h))
                : cmd == "sem.clear" ? DosSemClear(handle(h))
                                     : DosCloseSem(handle(h));
    return std::to_string(rc);
  }
  if (cmd == "sem.wait" || cmd == "sem.setwait") {
    int h = -1;
    long ms = 0;
    in >> h >> ms;
    return std::to_string(cmd == "sem.wait" ? DosSemWait(handle(h), ms) : DosSemSetWait(handle(h), ms));
  }
  if (cmd == "block") {
    std::string name, fill;
    ULONG size = 0;
    in >> name >> size >> fill;
    std::vector<unsigned char> init(size);
    for (ULONG i = 0; i < size && !fill.empty(); ++i) init[i] = (unsigned char)fill[i % fill.size()];
    PVOID p = nullptr;
    USHORT rc = DosGetSharedData(name.c_str(), size, init.data(), &p);
    if (rc == NO_ERROR) g_block = static_cast<unsigned char*>(p);
    return std::to_string(rc);
  }
  if (cmd == "block.read") {
    size_t off = 0, len = 0;
    in >> off >> len;
    return g_block ? std::string(reinterpret_cast<char*>(g_block) + off, len) : "no block";
  }
  if (cmd == "block.write") {
    size_t off = 0;
    std::string text;
    in >> off >> text;
    if (!g_block) return "no block";
    std::memcpy(g_block + off, text.data(), text.size());
    return "ok";
  }
  if (cmd == "ram.block") {
    std::string name;
    in >> name;
    Counter init{};
    init.sem.cb = sizeof(DOSFSRSEM);
    PVOID p = nullptr;
    USHORT rc = DosGetSharedData(name.c_str(), sizeof init, &init, &p);
    if (rc == NO_ERROR) g_counter = static_cast<Counter*>(p);
    return std::to_string(rc);
  }
  if (cmd == "ram.req") {
    long ms = 0;
    in >> ms;
    return std::to_string(DosFSRamSemRequest(&g_counter->sem, ms));
  }
  if (cmd == "ram.clear") return std::to_string(DosFSRamSemClear(&g_counter->sem));
  if (cmd == "ram.count") return std::to_string(g_counter->counter);
  if (cmd == "ram.hammer") {
    int n = 0, threads = 1;
    in >> n >> threads;
    std::vector<HammerResult> results(static_cast<size_t>(threads));
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) ts.emplace_back(hammer, n, &results[size_t(t)]);
    HammerResult sum;
    for (int t = 0; t < threads; ++t) {
      ts[size_t(t)].join();
      sum.overlaps += results[size_t(t)].overlaps;
      sum.died += results[size_t(t)].died;
      sum.errors += results[size_t(t)].errors;
    }
    return "overlaps " + std::to_string(sum.overlaps) + " died " + std::to_string(sum.died) + " errors " +
           std::to_string(sum.errors);
  }
  return "unknown command: " + cmd;
}

}  // namespace

int main() {
  testsupport::serve_lines(run);
  return 0;
}
