#include "names.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/backend.h"

namespace pl::sys {
namespace {

uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// A directory that only this user may enter: exists (or is created 0700),
// is no symbolic link, belongs to us, and lets nobody else in.
bool private_dir(const std::string& path, bool create, std::string* err) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (err) *err = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (err) *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    if (err) *err = path + ": not a directory of this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    if (err) *err = path + ": cannot make it private";
    return false;
  }
  return true;
}

// The user may write here and nobody else: owned by us, no write bit for
// group or others, no symbolic link.
bool only_ours(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 022) == 0;
}

std::string read_small(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The runtime directory made for this user under `tmp` with mkdtemp, its
// name kept in the user's cache directory. The record is read and renewed
// under an flock, so all processes of the user agree on one directory.
// The user's home from the password database, not $HOME: processes of one
// user started with different environments must still find one record.
std::string user_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? size_t(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir) return {};
  return pw.pw_dir;
}

std::string recorded_root(const std::string& tmp) {
  std::string home = user_home();
  if (home.empty() || home[0] != '/' || !only_ours(home)) return {};
  std::string cache = home + "/.cache";
  if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!only_ours(cache)) return {};
  std::string mine = cache + "/quintaro";
  if (!private_dir(mine, true, nullptr)) return {};
  int dir_fd = open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return {};
  char host[128] = "host";
  gethostname(host, sizeof host - 1);
  host[sizeof host - 1] = 0;
  for (char* c = host; *c; ++c)
    if (*c == '/') *c = '_';
  // One record per machine (a home may be shared between machines) and
  // per temporary directory.
  char tag[16];
  std::snprintf(tag, sizeof tag, "-%08x", fnv1a(tmp));
  std::string record = std::string("rundir-") + host + tag;
  std::string root;
  int lock = openat(dir_fd, "rundir.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock >= 0) {
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string was = read_small(dir_fd, record.c_str());
    std::string prefix = tmp + "/quintaro-" + std::to_string(geteuid()) + "-";
    if (was.rfind(prefix, 0) == 0 && was.find('\n') == std::string::npos &&
        was.find("/", prefix.size()) == std::string::npos && private_dir(was, false, nullptr)) {
      root = was;
    } else {
      std::string tmpl = prefix + "XXXXXX";
      if (mkdtemp(tmpl.data())) {
        std::string part = record + ".new";
        int fd = openat(dir_fd, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && write(fd, tmpl.data(), tmpl.size()) == ssize_t(tmpl.size());
        if (fd >= 0) ok = close(fd) == 0 && ok;
        ok = ok && renameat(dir_fd, part.c_str(), dir_fd, record.c_str()) == 0;
        if (ok)
          root = tmpl;
        else
          rmdir(tmpl.c_str());
      }
    }
    close(lock);
  }
  close(dir_fd);
  return root;
}

// The user's private runtime directory, made as needed ("" with a reason
// in *err when there is none).
std::string runtime_root(std::string* err) {
  // $XDG_RUNTIME_DIR is used only when it is a private directory of ours
  // and short enough that socket paths fit into sun_path.
  if (const char* x = env("XDG_RUNTIME_DIR")) {
    std::string base = x;
    struct stat st {};
    if (base[0] == '/' && base.size() < 48 && lstat(x, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
      std::string root = base + "/quintaro";
      if (private_dir(root, true, nullptr)) return root;
    }
  }
  std::string tmp = env("TMPDIR") ? env("TMPDIR") : "/tmp";
  if (tmp[0] != '/' || tmp.size() >= 48) tmp = "/tmp";
  std::string root = recorded_root(tmp);
  if (!root.empty()) return root;
  // No private place to record a name in: the fixed name, which another
  // user could have made first (then refused below).
  root = tmp + "/quintaro-" + std::to_string(geteuid());
  if (!private_dir(root, true, err)) return {};
  return root;
}

}  // namespace

std::string desktop_name(const pl::backend::Backend& backend) {
  if (const char* d = backend.desktop_name()) return d;
  if (const char* d = env("QUINTARO_DESKTOP")) return d;
  return kDefaultDesktop;
}

std::string desktop_key(const std::string& name) {
  std::string key;
  for (unsigned char c : name) {
    if (key.size() >= size_t(kKeyNameMax)) break;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
    key += keep ? char(c) : '_';
  }
  char hash[16];
  std::snprintf(hash, sizeof hash, "-%08x", fnv1a(name));
  return key + hash;
}

std::string shm_path(const std::string& key, std::string* err) {
  std::string root = runtime_root(err);
  if (root.empty()) return {};
  return root + "/" + key + "-v" + std::to_string(kLayoutVersion) + ".shm";
}

bool make_socket_dir(const std::string& key, std::string* dir, std::string* err) {
  std::string root = runtime_root(err);
  if (root.empty()) return false;
  *dir = root + "/" + key + "-v" + std::to_string(kLayoutVersion);
  return ensure_socket_dir(*dir, err);
}

bool ensure_socket_dir(const std::string& dir, std::string* err) {
  if (dir.empty() || dir[0] != '/') {
    if (err) *err = "no socket directory";
    return false;
  }
  if (socket_path(dir, 254).size() >= sizeof(sockaddr_un{}.sun_path)) {
    if (err) *err = dir + ": path too long for a socket";
    return false;
  }
  size_t cut = dir.rfind('/');
  if (cut > 0 && !private_dir(dir.substr(0, cut), true, err)) return false;
  return private_dir(dir, true, err);
}

std::string socket_path(const std::string& dir, unsigned slot) {
  return dir + "/" + std::to_string(slot) + ".sock";
}

}  // namespace pl::sys
