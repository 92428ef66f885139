// Linked into every test program: the program runs on a desktop of its own
// (the desktop shared by processes is named by QUINTARO_DESKTOP), so tests
// running side by side never see each other's windows, atoms or semaphores,
// nor those of a user's real session. Helper processes a test starts
// inherit the name and so share the test's desktop; a test that wants
// another desktop sets the variable itself.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct PrivateDesktop {
  PrivateDesktop() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    char name[64];
    std::snprintf(name, sizeof name, "test-%ld-%ld", long(getpid()), long(ts.tv_nsec));
    setenv("QUINTARO_DESKTOP", name, 1);
  }
} g_private_desktop;

}  // namespace
