#include "names.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  struct stat st{};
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

std::string socket_root(std::string* err) {
  // $XDG_RUNTIME_DIR is used only when it is a private directory of ours
  // and short enough that socket paths fit into sun_path.
  if (const char* x = env("XDG_RUNTIME_DIR")) {
    std::string base = x;
    struct stat st{};
    if (base[0] == '/' && base.size() < 48 && lstat(x, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
      std::string root = base + "/quintaro";
      if (private_dir(root, true, nullptr)) return root;
    }
  }
  std::string tmp = env("TMPDIR") ? env("TMPDIR") : "/tmp";
  if (tmp[0] != '/' || tmp.size() >= 48) tmp = "/tmp";
  std::string root = tmp + "/quintaro-" + std::to_string(geteuid());
  if (!private_dir(root, true, err)) return {};
  return root;
}

}  // namespace

std::string desktop_name(const char* backend_name) {
  if (backend_name && std::strcmp(backend_name, "x11") == 0) {
    if (const char* d = env("DISPLAY")) return d;
  }
  if (const char* d = env("QUINTARO_DESKTOP")) return d;
  return kDefaultDesktop;
}

std::string desktop_key(const std::string& name) {
  std::string key;
  for (unsigned char c : name) {
    if (key.size() >= size_t(kKeyNameMax)) break;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-';
    key += keep ? char(c) : '_';
  }
  char hash[16];
  std::snprintf(hash, sizeof hash, "-%08x", fnv1a(name));
  return key + hash;
}

std::string shm_name(const std::string& key) {
  return "/quintaro-" + std::to_string(geteuid()) + "-" + key + "-v" +
         std::to_string(kLayoutVersion);
}

bool make_socket_dir(const std::string& key, std::string* dir, std::string* err) {
  std::string root = socket_root(err);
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
