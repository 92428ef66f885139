// OKAYEXIT and NOGOEXIT run as real processes.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Runs a program with the given arguments and returns its exit code, or
// -1 when it did not end normally within the time limit (it is then killed).
int runProgram(const char* path, std::vector<const char*> args, const char* cwd = nullptr) {
  args.insert(args.begin(), path);
  args.push_back(nullptr);
  pid_t pid;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (cwd) posix_spawn_file_actions_addchdir_np(&fa, cwd);
  int rc = posix_spawn(&pid, path, &fa, nullptr, const_cast<char**>(args.data()), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VerdictPrograms, EndWithTheirFixedCodeWhateverTheArguments) {
  const struct {
    const char* path;
    int code;
  } programs[] = {{OKAYEXIT_PATH, 1}, {NOGOEXIT_PATH, 0}};
  const std::vector<std::vector<const char*>> argLists = {
      {},
      {"0"},
      {"--help", "x", "-1"},
      {""},
  };
  for (const auto& p : programs)
    for (const auto& args : argLists) EXPECT_EQ(runProgram(p.path, args), p.code) << p.path;
}

TEST(VerdictPrograms, NeedNoEnvironmentAndNoStandardStreams) {
  const struct {
    const char* path;
    int code;
  } programs[] = {{OKAYEXIT_PATH, 1}, {NOGOEXIT_PATH, 0}};
  for (const auto& p : programs) {
    // Started as the playback side starts them: no arguments, here also no
    // environment, with the standard streams closed.
    pid_t pid;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addclose(&fa, fd);
    char* argv[] = {const_cast<char*>(p.path), nullptr};
    char* envp[] = {nullptr};
    ASSERT_EQ(posix_spawn(&pid, p.path, &fa, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), p.code) << p.path;
  }
}

// The libraries an ELF file needs and the run path it carries.
struct Dynamic {
  bool ok = false;
  std::vector<std::string> needed;
  std::vector<std::string> runpath;  // RUNPATH or RPATH, split at ':'
};

Dynamic readDynamic(const char* path) {
  Dynamic d;
  std::ifstream f(path, std::ios::binary);
  std::string img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (img.size() < sizeof(Elf64_Ehdr) || img.compare(0, 4, ELFMAG) != 0 || img[EI_CLASS] != ELFCLASS64)
    return d;
  auto at = [&](size_t ofs, size_t n) { return ofs <= img.size() && n <= img.size() - ofs; };
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(img.data());
  if (!at(eh->e_shoff, size_t(eh->e_shnum) * sizeof(Elf64_Shdr))) return d;
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(img.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNAMIC || sh[i].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& strs = sh[sh[i].sh_link];
    if (!at(sh[i].sh_offset, sh[i].sh_size) || !at(strs.sh_offset, strs.sh_size)) return d;
    auto str = [&](Elf64_Xword o) {
      return o < strs.sh_size ? std::string(img.c_str() + strs.sh_offset + o) : std::string();
    };
    const auto* dyn = reinterpret_cast<const Elf64_Dyn*>(img.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k) {
      if (dyn[k].d_tag == DT_NEEDED) d.needed.push_back(str(dyn[k].d_un.d_val));
      if (dyn[k].d_tag == DT_RUNPATH || dyn[k].d_tag == DT_RPATH) {
        std::string p = str(dyn[k].d_un.d_val);
        for (size_t from = 0;;) {
          size_t colon = p.find(':', from);
          d.runpath.push_back(p.substr(from, colon - from));
          if (colon == std::string::npos) break;
          from = colon + 1;
        }
      }
    }
    d.ok = true;
  }
  return d;
}

// The programs are started in test data directories, which anyone may
// fill: the loader must look for libraries beside the program and in the
// system's places, never in the working directory. An empty entry in the
// run path (or a relative one) would mean the working directory.
TEST(VerdictPrograms, RunPathsNameOnlyTheProgramsOwnDirectory) {
  for (const char* path : {OKAYEXIT_PATH, NOGOEXIT_PATH, PROBE_PATH, PLATFORM_PATH, KLVUTILS_PATH}) {
    SCOPED_TRACE(path);
    Dynamic d = readDynamic(path);
    ASSERT_TRUE(d.ok);
    for (const std::string& e : d.runpath) EXPECT_EQ(e, "$ORIGIN");
  }
}

// A library of every name they need, put in the working directory, stays
// unloaded: it would mark the directory and end the process at once.
TEST(VerdictPrograms, ALibraryInTheWorkingDirectoryIsNeverLoaded) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "qro_hijack_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  std::vector<std::string> names;
  for (const char* path : {OKAYEXIT_PATH, PROBE_PATH, PLATFORM_PATH}) {
    Dynamic d = readDynamic(path);
    ASSERT_TRUE(d.ok) << path;
    names.insert(names.end(), d.needed.begin(), d.needed.end());
  }
  for (const std::string& n : names) {
    // The C library cannot be stood in for by a library that needs it.
    if (n.rfind("libc.so", 0) == 0 || n.rfind("ld-linux", 0) == 0) continue;
    std::error_code ec;
    fs::copy_file(HIJACK_PATH, dir / n, fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << n;
  }
  ASSERT_GE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_EQ(runProgram(OKAYEXIT_PATH, {}, dir.c_str()), 1);
  EXPECT_EQ(runProgram(PROBE_PATH, {}, dir.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "HIJACKED"));
  fs::remove_all(dir);
}

}  // namespace
