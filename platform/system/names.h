// Names of a desktop and of the objects it lives in.
//
// Desktop name: the one the backend gives its display (x11: $DISPLAY), else
// $QUINTARO_DESKTOP, else "default". Every process of one user with the same
// desktop name shares one desktop.
//
// Key: the name made safe for file names: [A-Za-z0-9._-] kept, every other
// byte '_', cut to 32 characters, then '-' and eight hex digits of a hash of
// the whole name (so ":0" and "_0" stay apart).
//
// Layout on disk, all user-only, in the user's runtime directory <root>:
//   shared memory  <root>/<key>-v<layout>.shm                   mode 0600
//   sockets        <root>/<key>-v<layout>/<slot>.sock            dir 0700, socket 0600
// <root> is $XDG_RUNTIME_DIR/quintaro when $XDG_RUNTIME_DIR is a private
// directory of this user (nobody else can make anything in it). Without
// one it is a directory made with mkdtemp under ${TMPDIR:-/tmp}, whose name
// is recorded in the user's cache directory (.cache/quintaro in the home
// the password database gives, which only the user can write), so no other
// user can make it first or take its place; only when there is no such
// cache directory does it fall back to the fixed
// ${TMPDIR:-/tmp}/quintaro-<uid>. Every directory is created
// 0700 and refused when another user owns it or others may enter it. The
// layout version is part of every name, so builds with different layouts
// never map each other's memory.
#ifndef PL_SYSTEM_NAMES_H
#define PL_SYSTEM_NAMES_H

#include <cstdint>
#include <string>

namespace pl::backend {
struct Backend;
}

namespace pl::sys {

constexpr uint32_t kLayoutVersion = 1;
constexpr const char* kDefaultDesktop = "default";
constexpr int kKeyNameMax = 32;

// The desktop name for processes shown by `backend` (a completed table).
std::string desktop_name(const pl::backend::Backend& backend);
std::string desktop_key(const std::string& name);
// The file that holds the desktop's shared memory ("" with a reason in
// *err when there is no private runtime directory). The directory exists
// when it returns.
std::string shm_path(const std::string& key, std::string* err = nullptr);

// Creates the socket directory of the desktop (and its root) as needed,
// user-only, and gives its path. The first process of a desktop records the
// path in the desktop, so that processes started with another environment
// still meet there (see ensure_socket_dir). False with a reason in *err when
// it cannot be made or is not private.
bool make_socket_dir(const std::string& key, std::string* dir, std::string* err);
// Makes sure a recorded socket directory (and its parent) exists and is
// private, re-creating it when it was removed.
bool ensure_socket_dir(const std::string& dir, std::string* err);
std::string socket_path(const std::string& dir, unsigned slot);

}  // namespace pl::sys

#endif
