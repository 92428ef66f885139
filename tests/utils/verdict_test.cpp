// OKAYEXIT and NOGOEXIT run as real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// Runs a program with the given arguments and returns its exit code, or
// -1 when it did not end normally within the time limit (it is then killed).
int runProgram(const char *path, std::vector<const char *> args)
{
  args.insert(args.begin(), path);
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, path, nullptr, nullptr, const_cast<char **>(args.data()), environ) != 0)
    return -1;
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

TEST(VerdictPrograms, EndWithTheirFixedCodeWhateverTheArguments)
{
  const struct {
    const char *path;
    int code;
  } programs[] = {{OKAYEXIT_PATH, 1}, {NOGOEXIT_PATH, 0}};
  const std::vector<std::vector<const char *>> argLists = {
      {}, {"0"}, {"--help", "x", "-1"}, {""},
  };
  for (const auto &p : programs)
    for (const auto &args : argLists) EXPECT_EQ(runProgram(p.path, args), p.code) << p.path;
}

TEST(VerdictPrograms, NeedNoEnvironmentAndNoStandardStreams)
{
  const struct {
    const char *path;
    int code;
  } programs[] = {{OKAYEXIT_PATH, 1}, {NOGOEXIT_PATH, 0}};
  for (const auto &p : programs) {
    // Started as the playback side starts them: no arguments, here also no
    // environment, with the standard streams closed.
    pid_t pid;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addclose(&fa, fd);
    char *argv[] = {const_cast<char *>(p.path), nullptr};
    char *envp[] = {nullptr};
    ASSERT_EQ(posix_spawn(&pid, p.path, &fa, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), p.code) << p.path;
  }
}

}  // namespace
