// Opening and saving a large product level: 100 groups and 10,000 cases,
// each case in one group and every tenth in a second one, with filled
// fields. Open is qroNewProductLevel (the three lists, the data file read,
// checked and put into the lists, a case list window per group); Save is
// qroSavePL (the lists read, the file formatted and written whole, flushed
// to disk). The file's parse and format alone are measured beside them.
//
// FindCase/1000, /10000 and FindGroup are the store's lookups by name, of
// every case (in a scattered order) in the all-cases list of a product level
// of that many cases, and of every group of the 100: each is a duplicate
// refused by qroAddCase or qroAddGroup, which looks the name up and does
// nothing else.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "plfile.h"
#include "shell.h"
#include "store.h"
#include "state.h"
#include "klvutils.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGroups = 100;
constexpr int kCases = 10000;

MRESULT ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// `cases` cases spread over the 100 groups.
PLDATA level(int cases) {
  PLDATA d;
  memset(d.szProduct, 0, sizeof d.szProduct);
  memset(d.szLevel, 0, sizeof d.szLevel);
  strcpy(d.szProduct, "Editor");
  strcpy(d.szLevel, "2.1");
  d.cases.resize(size_t(cases));
  for (int i = 0; i < cases; ++i) {
    CASEREC& c = d.cases[size_t(i)];
    memset(&c, 0, sizeof c);
    strcpy(c.hdr.szProduct, "Editor");
    strcpy(c.hdr.szLevel, "2.1");
    strcpy(c.hdr.szType, "CASE");
    snprintf(c.hdr.szName, sizeof c.hdr.szName, "Case %05u of the large product level",
             unsigned(i) % 100000u);
    snprintf(c.hdr.szDescription, sizeof c.hdr.szDescription, "Opens document %d, edits it and saves it", i);
    snprintf(c.hdr.szAttachFile, sizeof c.hdr.szAttachFile, "%x.CSE", i);
    c.fRecorded = 1;
    strcpy(c.szConfirmProgram, "OKAYEXIT");
    strcpy(c.szConfirmDll, "KLVUTILS");
    strcpy(c.szConfirmFunction, "UTL_OKAYEXIT");
    snprintf(c.szBitmapFile1, sizeof c.szBitmapFile1, "%x.BMP", i);
    c.usConfirmStyle = CONFIRM_PROGRAM;
    c.usBitmapStyle = BITMAP_COLOR;
  }
  d.groups.resize(kGroups);
  for (int g = 0; g < kGroups; ++g) {
    PLDATAGROUP& pg = d.groups[size_t(g)];
    memset(&pg.rec, 0, sizeof pg.rec);
    strcpy(pg.rec.hdr.szProduct, "Editor");
    strcpy(pg.rec.hdr.szLevel, "2.1");
    strcpy(pg.rec.hdr.szType, "GROUP");
    snprintf(pg.rec.hdr.szName, sizeof pg.rec.hdr.szName, "Group %03d", g);
    pg.rec.hdr.lDataLength = 4;
    for (int i = g; i < cases; i += kGroups) pg.cases.push_back(d.cases[size_t(i)].hdr.szName);
    for (int i = (g + 1) % kGroups; i < cases; i += kGroups * 10)
      pg.cases.push_back(d.cases[size_t(i)].hdr.szName);
  }
  return d;
}

PLDATA big_level() { return level(kCases); }

struct Session {
  HAB hab = 0;
  HMQ hmq = 0;
  HWND client = 0;
  fs::path dir;
  std::string file;
  std::string small_file;  // 1,000 cases
  Session() {
    char name[64];
    snprintf(name, sizeof name, "bench-%ld", long(getpid()));
    setenv("QUINTARO_DESKTOP", name, 1);
    setenv("QUINTARO_BACKEND", "headless", 1);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, (PSZ) "benchclient", ClientProc, 0, 0);
    client = WinCreateWindow(HWND_DESKTOP, (PSZ) "benchclient", (PSZ) "", WS_VISIBLE, 0, 0, 1024, 768, 0,
                             HWND_TOP, 1, nullptr, nullptr);
    qroResetState();
    qroApp()->hab = hab;
    qroApp()->hwndClient = client;
    std::string t = (fs::temp_directory_path() / "qrobench-XXXXXX").string();
    dir = mkdtemp(t.data());
    snprintf(qroApp()->szDataDir, sizeof qroApp()->szDataDir, "%s/", dir.c_str());
    file = (dir / "0.PL").string();
    qroWritePlData(file.c_str(), big_level());
    small_file = (dir / "1.PL").string();
    qroWritePlData(small_file.c_str(), level(1000));
  }
  ~Session() {
    if (qroApp()->pCurrentPL) qroClosePL(client, FALSE);
    WinDestroyWindow(client);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void open() { open(file, "0.PL"); }
  void open(const std::string& path, PCSZ name) {
    qroStoreReset();
    qroNewProductLevel(&qroApp()->pCurrentPL, client, path.c_str());
    strcpy(qroApp()->pCurrentPL->hdr.szAttachFile, name);
  }
  void close() { qroClosePL(client, FALSE); }
};

Session& session() {
  static Session s;
  return s;
}

void BM_OpenProductLevel(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    s.open();
    state.PauseTiming();
    if (LST_SIZE(qroApp()->pCurrentPL->hwndAllCases) != kCases) state.SkipWithError("not loaded");
    s.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenProductLevel)->Unit(benchmark::kMillisecond);

void BM_SaveProductLevel(benchmark::State& state) {
  Session& s = session();
  s.open();
  for (auto _ : state)
    if (!qroSavePL(qroApp()->pCurrentPL)) state.SkipWithError("not saved");
  state.counters["bytes"] = double(fs::file_size(s.file));
  s.close();
}
BENCHMARK(BM_SaveProductLevel)->Unit(benchmark::kMillisecond);

void BM_FindCase(benchmark::State& state) {
  Session& s = session();
  const int cases = int(state.range(0));
  if (cases == kCases)
    s.open();
  else
    s.open(s.small_file, "1.PL");
  PPLOBJECT ppl = qroApp()->pCurrentPL;
  if (LST_SIZE(ppl->hwndAllCases) != cases) state.SkipWithError("not loaded");
  CASEREC probe;
  memset(&probe, 0, sizeof probe);
  int k = 0;
  for (auto _ : state) {
    k = (k + 7919) % cases;  // a prime: every case once in `cases` lookups
    snprintf(probe.hdr.szName, sizeof probe.hdr.szName, "Case %05u of the large product level",
             unsigned(k) % 100000u);
    USHORT code = OBJ_OK;
    qroAddCase(ppl, &probe, &code);
    if (code != OBJERR_DUPCASE) state.SkipWithError("a case was not found");
  }
  s.close();
}
BENCHMARK(BM_FindCase)->Arg(1000)->Arg(kCases)->Unit(benchmark::kMicrosecond);

void BM_FindGroup(benchmark::State& state) {
  Session& s = session();
  s.open();
  PPLOBJECT ppl = qroApp()->pCurrentPL;
  GROUPREC probe;
  memset(&probe, 0, sizeof probe);
  int g = 0;
  for (auto _ : state) {
    g = (g + 37) % kGroups;
    snprintf(probe.hdr.szName, sizeof probe.hdr.szName, "Group %03u", unsigned(g) % 1000u);
    USHORT code = OBJ_OK;
    qroAddGroup(ppl, &probe, &code);
    if (code != OBJERR_DUPGROUP) state.SkipWithError("a group was not found");
  }
  s.close();
}
BENCHMARK(BM_FindGroup)->Unit(benchmark::kMicrosecond);

void BM_ParseDataFile(benchmark::State& state) {
  std::string text = qroFormatPlData(big_level());
  for (auto _ : state) {
    PLDATA d;
    std::string why;
    if (qroParsePlData(text, &d, &why) != QRO_FILE_OK) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(d.cases.data());
  }
}
BENCHMARK(BM_ParseDataFile)->Unit(benchmark::kMillisecond);

void BM_FormatDataFile(benchmark::State& state) {
  PLDATA d = big_level();
  for (auto _ : state) {
    std::string text = qroFormatPlData(d);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatDataFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
