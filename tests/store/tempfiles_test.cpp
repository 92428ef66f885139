// The temporary files of dead processes: exactly the writers' own names, of
// a pid that no longer exists, as regular files of the directory itself; a
// live pid keeps its file, whoever it is, and nothing else is touched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "store_fixture.h"
#include "tempfiles.h"

namespace storetest {
namespace {

std::string dec(long v) { return std::to_string(v); }
std::string hex(long v) {
  char b[24];
  std::snprintf(b, sizeof b, "%lx", v);
  return b;
}
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The pid of a process that has ended: a child of this test, reaped.
pid_t ended_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A pid that no process can have (above the kernel's largest) whose hex
// form has a letter, so that its upper-case form differs.
pid_t impossible_pid() {
  long max = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> max;
  pid_t pid = pid_t(max + 1);
  while (hex(pid).find_first_of("abcdef") == std::string::npos) ++pid;
  return pid;
}

TEST(DeadTemps, OnlyTheWritersNamesOfEndedPidsAreRemovedAndOnlyRegularFiles) {
  DataDir d;
  DataDir outside;
  const pid_t dead = ended_pid(), gone = impossible_pid();
  const pid_t self = getpid(), parent = getppid();
  const std::string D = dec(dead), X = hex(dead), G = dec(gone), GX = hex(gone);
  ASSERT_EQ(kill(dead, 0), -1) << "the ended child's pid is in use again";

  enum Kind { kFile, kLink, kDir };
  struct Case {
    std::string name;
    Kind kind;
    bool removed;
  } cases[] = {
      // The whole-file helper's: the target's name, any name with dots and
      // dashes, then the pid and the counter.
      {".~0.PL." + D + "-0", kFile, true},
      {".~QUINTARO.PL." + D + "-17", kFile, true},
      {".~a.5-6." + G + "-4294967295", kFile, true},
      // The bitmap save's, in hex.
      {"~" + X + "_0.TMP", kFile, true},
      {"~" + GX + "_1f.TMP", kFile, true},
      // Live pids: this process, its parent (not a QUINTARO), init.
      {".~0.PL." + dec(self) + "-0", kFile, false},
      {"~" + hex(self) + "_3.TMP", kFile, false},
      {".~0.PL." + dec(parent) + "-1", kFile, false},
      {"~" + hex(parent) + "_0.TMP", kFile, false},
      {"~1_0.TMP", kFile, false},
      // Names that only look like them.
      {".~0.PL." + D + "-", kFile, false},
      {".~0.PL." + D, kFile, false},
      {".~." + D + "-0", kFile, false},       // no target name
      {".~0.PL.0" + D + "-0", kFile, false},  // a leading zero
      {".~0.PL." + D + "-00", kFile, false},
      {".~0.PL." + D + "-0x", kFile, false},
      {".~0.PL.+" + D + "-0", kFile, false},
      {".~0.PL.0-0", kFile, false},                   // pid 0 is no process
      {".~0.PL.99999999999999-0", kFile, false},      // no pid fits
      {".~0.PL." + D + "-4294967296", kFile, false},  // nor counter
      {".~0.PL." + D + "-0.bak", kFile, false},
      {"x.~0.PL." + D + "-0", kFile, false},
      {".~0.PL." + GX + "-0", kFile, false},  // hex where decimal belongs
      {"~" + upper(GX) + "_0.TMP", kFile, false},
      {"~" + GX + "_0.tmp", kFile, false},
      {"~" + GX + "-0.TMP", kFile, false},
      {"~" + GX + "_0.TMP~", kFile, false},
      {"~0" + GX + "_0.TMP", kFile, false},
      {"~" + GX + "_.TMP", kFile, false},
      {"~_0.TMP", kFile, false},
      {"~" + GX + "_100000000.TMP", kFile, false},
      {"0.PL", kFile, false},
      {"5.TMP", kFile, false},
      {"QUINTARO.PL", kFile, false},
      // A dead pid's name, but no regular file.
      {".~0.PL." + D + "-5", kLink, false},
      {"~" + X + "_5.TMP", kDir, false},
  };
  const fs::path target = outside / "kept";
  write_file(target, "what the link names");
  for (const Case& c : cases) {
    if (c.kind == kFile) write_file(d / c.name, c.name);
    if (c.kind == kLink) fs::create_symlink(target, d / c.name);
    if (c.kind == kDir) {
      fs::create_directory(d / c.name);
      write_file(d / c.name / ("~" + X + "_6.TMP"), "inside");
    }
  }
  // Nothing below the directory is looked at.
  fs::create_directory(d / "EXPORT");
  write_file(d / "EXPORT" / (".~0.PL." + D + "-7"), "below");

  ULONG expected = 0;
  for (const Case& c : cases) expected += c.removed;
  EXPECT_EQ(qroRemoveDeadTemps((d.path().string() + "/").c_str()), expected);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(d / c.name)), !c.removed) << c.name;
  EXPECT_EQ(read_file(target), "what the link names");
  EXPECT_TRUE(fs::exists(d / ("~" + X + "_5.TMP") / ("~" + X + "_6.TMP")));
  EXPECT_TRUE(fs::exists(d / "EXPORT" / (".~0.PL." + D + "-7")));
  // A second pass finds nothing more.
  EXPECT_EQ(qroRemoveDeadTemps(d.path().c_str()), 0u);
}

}  // namespace
}  // namespace storetest
