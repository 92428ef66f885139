// Names of a desktop and of the objects it lives in.
//
// Desktop name: $DISPLAY when the x11 backend is in use, else
// $QUINTARO_DESKTOP, else "default". Every process of one user with the same
// desktop name shares one desktop.
//
// Key: the name made safe for file names: [A-Za-z0-9._-] kept, every other
// byte '_', cut to 32 characters, then '-' and eight hex digits of a hash of
// the whole name (so ":0" and "_0" stay apart).
//
// Layout on disk, all user-only:
//   shared memory  /dev/shm/quintaro-<uid>-<key>-v<layout>        mode 0600
//   sockets        <root>/<key>-v<layout>/<slot>.sock             dir 0700, socket 0600
// where <root> is $XDG_RUNTIME_DIR/quintaro when $XDG_RUNTIME_DIR is a
// private directory of this user, else ${TMPDIR:-/tmp}/quintaro-<uid>; both
// are created 0700 and refused when another user owns them or others may
// enter them. The layout version is part of every name, so builds with
// different layouts never map each other's memory.
#ifndef PL_SYSTEM_NAMES_H
#define PL_SYSTEM_NAMES_H

#include <cstdint>
#include <string>

namespace pl::sys {

constexpr uint32_t kLayoutVersion = 1;
constexpr const char* kDefaultDesktop = "default";
constexpr int kKeyNameMax = 32;

std::string desktop_name(const char* backend_name);
std::string desktop_key(const std::string& name);
// The name given to shm_open ("/quintaro-<uid>-<key>-v1").
std::string shm_name(const std::string& key);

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
