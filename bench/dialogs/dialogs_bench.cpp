// The recording editor on a recording of 100,000 records, as a long recorded
// session has them (pointer moves, clicks, typed words, the space bar and
// Enter): opening it in the editor (reading, building the event lines,
// filling the list box), and opening it and pressing Ok (the lines written
// back into a new file that replaces the old one). The byte work alone is
// measured too, to tell it from the list box's share.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "evlist.h"
#include "klvutils.h"
#include "pl_headless.h"
#include "pl_keys.h"
#include "pl_test.h"
#include "platform.h"
#include "replay.h"
#include "shell.h"

namespace {

constexpr size_t kRecords = 100000;

QROREC rec(USHORT msg, ULONG mp1, ULONG mp2, ULONG time, LONG x = 0, LONG y = 0) {
  QMSG q{};
  q.msg = msg;
  q.mp1 = mp1;
  q.mp2 = mp2;
  q.time = time;
  q.ptl = {x, y};
  QROREC r{};
  qroRecEncode(&q, &r);
  return r;
}
QROREC key(USHORT fl, UCHAR scan, USHORT ch, USHORT vk, ULONG t) {
  return rec(WM_CHAR, ULONG(fl) | (1UL << 16) | (ULONG(scan) << 24), ULONG(ch) | (ULONG(vk) << 16), t);
}

// One cycle: 8 moves, a click, a word, the space bar, a word, Enter.
std::vector<BYTE> session() {
  std::vector<QROREC> r;
  ULONG t = 1000;
  auto word = [&](const char* w) {
    for (const char* p = w; *p; ++p) {
      UCHAR sc = UTL_SCANCODEFROMCHAR(BYTE(*p));
      r.push_back(key(KC_CHAR | KC_SCANCODE, sc, BYTE(*p), 0, t += 90));
      r.push_back(key(KC_CHAR | KC_SCANCODE | KC_KEYUP | KC_LONEKEY, sc, BYTE(*p), 0, t += 60));
    }
  };
  auto vkey = [&](UCHAR sc, USHORT vk, USHORT ch) {
    r.push_back(key(KC_VIRTUALKEY | KC_SCANCODE | KC_CHAR, sc, ch, vk, t += 90));
    r.push_back(key(KC_VIRTUALKEY | KC_SCANCODE | KC_CHAR | KC_KEYUP | KC_LONEKEY, sc, ch, vk, t += 60));
  };
  for (int i = 0; r.size() < kRecords; ++i) {
    for (int k = 0; k < 8; ++k) r.push_back(rec(WM_MOUSEMOVE, 0, 0, t += 16, 100 + k, 200 + i % 300));
    r.push_back(rec(WM_BUTTON1DOWN, 0, 0, t += 120));
    r.push_back(rec(WM_BUTTON1UP, 0, 0, t += 80));
    word("tester");
    vkey(SC_SPACE, VK_SPACE, ' ');
    word("types");
    vkey(SC_NEWLINE, VK_NEWLINE, '\r');
  }
  r.resize(kRecords);
  std::vector<BYTE> b;
  b.reserve(r.size() * QRO_RECSIZE);
  for (const QROREC& q : r) b.insert(b.end(), q.ab, q.ab + QRO_RECSIZE);
  return b;
}

int remove_entry(const char* p, const struct stat*, int, struct FTW*) { return remove(p); }

struct Session {
  HAB hab = 0;
  HMQ hmq = 0;
  std::string dir;
  std::vector<BYTE> bytes = session();
  Session() {
    char desk[64];
    snprintf(desk, sizeof desk, "bench-dialogs-%ld", long(getpid()));
    setenv("QUINTARO_DESKTOP", desk, 1);
    setenv("QUINTARO_BACKEND", "headless", 1);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    char tmpl[] = "/tmp/qro-dialogs-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0) abort();
    qroResetState();
    qroApp()->hab = hab;
    qroApp()->szDataDir[0] = 0;
  }
  ~Session() {
    PlTestClearActivate();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    if (chdir("/") == 0) nftw(dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  }
  void write() {
    std::ofstream f("0.CSE", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

Session& S() {
  static Session* s = new Session;
  return *s;
}

size_t g_lines = 0;

// Runs the editor on 0.CSE and ends it with `button` as soon as it shows.
BOOL run_editor(USHORT button) {
  static USHORT s_button;
  s_button = button;
  PlTestOnActivate(
      259,
      [](HWND dlg, USHORT, PVOID) {
        g_lines = size_t(SHORT1FROMMR(WinSendDlgItemMsg(dlg, 282, LM_QUERYITEMCOUNT, 0, 0)));
        WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(s_button), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      },
      nullptr);
  CASEREC c{};
  snprintf(c.hdr.szName, sizeof c.hdr.szName, "Session");
  snprintf(c.hdr.szAttachFile, sizeof c.hdr.szAttachFile, "0.CSE");
  return qroEditRecording(0, &c);
}

void BM_OpenEditor(benchmark::State& state) {
  Session& s = S();
  s.write();
  for (auto _ : state) run_editor(DID_CANCEL);
  state.counters["records"] = double(kRecords);
  state.counters["lines"] = double(g_lines);
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_OpenEditorAndOk(benchmark::State& state) {
  Session& s = S();
  for (auto _ : state) {
    state.PauseTiming();
    s.write();
    state.ResumeTiming();
    if (!run_editor(262)) state.SkipWithError("Ok did not write the recording");
  }
  state.counters["lines"] = double(g_lines);
}
BENCHMARK(BM_OpenEditorAndOk)->Unit(benchmark::kMillisecond);

void BM_BuildLines(benchmark::State& state) {
  Session& s = S();
  std::vector<EVLINE> lines;
  for (auto _ : state) {
    lines.clear();
    qroBuildEventLines(s.bytes.data(), ULONG(kRecords), 0, &lines);
  }
  state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMillisecond);

void BM_RewriteLines(benchmark::State& state) {
  Session& s = S();
  std::vector<EVLINE> lines;
  qroBuildEventLines(s.bytes.data(), ULONG(kRecords), 0, &lines);
  std::vector<BYTE> out;
  for (auto _ : state) qroRewriteLines(s.bytes.data(), s.bytes.size(), lines.data(), lines.size(), &out);
}
BENCHMARK(BM_RewriteLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
