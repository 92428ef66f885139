// Display Log: the results log in a viewer, chosen from the environment and
// the programs installed, started detached so that the program never waits
// for it. Each candidate is started by a short-lived process in a new
// session that forks a keeper and exits; the keeper spawns the viewer
// (never through a shell) and reports over a close-on-exec pipe whether the
// exec succeeded, so that a viewer that is missing or cannot be executed
// gives way to the next. The keeper waits for the viewer only when it owns
// a temporary copy of the log, which it removes when the viewer ends.
#include "displaylog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "msgbox.h"
#include "state.h"
#include "trace.h"

extern char** environ;

namespace {

// Debian's terminal emulators: every x-terminal-emulator takes -T title and
// -e command args; xterm in case the alternative is not set up.
constexpr PCSZ kTerminals[] = {"x-terminal-emulator", "xterm"};
// The viewer the setup installs (x11-apps). It shows a CR as a glyph, so it
// reads a copy with LF line ends; wide enough for the log's 150-column rule.
constexpr PCSZ kDefaultViewer = "xmore";
constexpr PCSZ kDefaultGeometry = "940x560";
constexpr PCSZ kCaption = "Display Log";

std::string reason_of(int err) {
  if (err == ENOENT) return "not found";
  if (err == EACCES) return "not executable";
  return strerror(err);
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Resets what the keeper inherited from the program: every signal at its
// default and unblocked (no handler of the program runs here, and a child
// ending is seen by waitpid), and no descriptor of the program passed on
// to the viewer. Only async-signal-safe calls: the program may have threads.
void keeper_reset(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &sa, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

// Starts argv detached; 0 when it was executed, else the errno of the
// failure. pszCopy (or null) is a file in the directory pszCopyDir that
// the keeper removes, with the directory, once the viewer has ended (or at
// once when it could not be started).
int start_detached(const std::vector<std::string>& words, PCSZ pszCopy, PCSZ pszCopyDir) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return ENOMEM;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    int err = errno;
    posix_spawnattr_destroy(&attr);
    return err;
  }
  pid_t mid = fork();
  if (mid == 0) {
    close(fds[0]);
    setsid();
    pid_t keeper = fork();
    if (keeper != 0) _exit(keeper < 0 ? 1 : 0);
    keeper_reset();
    pid_t viewer = 0;
    int err = posix_spawnp(&viewer, argv[0], nullptr, &attr, argv.data(), environ);
    // A copy nobody reads is gone before the program hears of the failure.
    if (pszCopy && err != 0) {
      unlink(pszCopy);
      rmdir(pszCopyDir);
    }
    ssize_t n = write(fds[1], &err, sizeof err);
    (void)n;
    close(fds[1]);
    if (pszCopy && err == 0) {
      while (waitpid(viewer, nullptr, 0) < 0 && errno == EINTR) {
      }
      unlink(pszCopy);
      rmdir(pszCopyDir);
    }
    _exit(0);
  }
  int err = mid < 0 ? errno : ECHILD;  // ECHILD: no keeper, so no report
  close(fds[1]);
  bool reported = false;
  if (mid > 0) {
    int got = 0;
    ssize_t n;
    do {
      n = read(fds[0], &got, sizeof got);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof got)) {
      err = got;
      reported = true;
    }
    while (waitpid(mid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(fds[0]);
  posix_spawnattr_destroy(&attr);
  if (pszCopy && !reported) {
    unlink(pszCopy);
    rmdir(pszCopyDir);
  }
  return err;
}

// A copy of the log with each CR LF turned into LF, in a directory of its
// own under $TMPDIR; its name is the log's, so that the viewer names it so.
// FALSE with the reason in `why`.
BOOL make_lf_copy(PCSZ pszLog, std::string& dir, std::string& copy, std::string& why) {
  std::ifstream in(pszLog, std::ios::binary);
  if (!in) {
    why = std::string("the log cannot be read: ") + strerror(errno);
    return FALSE;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = tmp && *tmp ? tmp : "/tmp";
  while (tmpl.size() > 1 && tmpl.back() == '/') tmpl.pop_back();
  tmpl += "/quintaro-log-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    why = "no temporary copy of the log: " + std::string(strerror(errno));
    return FALSE;
  }
  dir = tmpl;
  const char* slash = strrchr(pszLog, '/');
  copy = dir + "/" + (slash ? slash + 1 : pszLog);
  std::ofstream out(copy, std::ios::binary);
  out << lf;
  out.close();
  if (!out) {
    why = "no temporary copy of the log: " + std::string(strerror(errno));
    unlink(copy.c_str());
    rmdir(dir.c_str());
    return FALSE;
  }
  return TRUE;
}

// The value of a variable, null when it is unset or empty.
PCSZ value_of(PCSZ pszName) {
  PCSZ v = getenv(pszName);
  return v && *v ? v : nullptr;
}

// The ways of showing the log, tried in order; each adds a line to
// `tried` for every start that failed and returns TRUE once one started.
struct Trial {
  PCSZ pszLog;
  std::string tried;

  BOOL start(const std::vector<std::string>& words, const std::string& label, PCSZ pszCopy = nullptr,
             PCSZ pszCopyDir = nullptr) {
    int err = start_detached(words, pszCopy, pszCopyDir);
    qroTrace("qroDisplayLog - %s: %s\n", joined(words).c_str(), err ? reason_of(err).c_str() : "started");
    if (err == 0) return TRUE;
    tried += "  " + label + ": " + reason_of(err) + "\n";
    return FALSE;
  }

  // The words of a variable's command; FALSE (the reason noted) when there are none.
  BOOL command_of(PCSZ pszName, std::vector<std::string>& words) {
    PCSZ v = value_of(pszName);
    if (v && !qroSplitCommand(v, &words)) {
      tried += std::string("  ") + pszName + "=" + v + ": an unterminated quote or a trailing backslash\n";
      return FALSE;
    }
    if (!v || words.empty()) {
      tried += std::string("  ") + pszName + ": not set\n";
      return FALSE;
    }
    return TRUE;
  }

  BOOL own_editor() {
    std::vector<std::string> words;
    if (!command_of(QRO_EDITOR_VARIABLE, words)) return FALSE;
    words.push_back(pszLog);
    return start(words, std::string(QRO_EDITOR_VARIABLE) + " (" + words[0] + ")");
  }

  BOOL terminal_editor() {
    PCSZ name = value_of("VISUAL") ? "VISUAL" : "EDITOR";
    if (!value_of(name)) {
      tried += "  VISUAL, EDITOR: not set\n";
      return FALSE;
    }
    std::vector<std::string> editor;
    if (!command_of(name, editor)) return FALSE;
    for (PCSZ term : kTerminals) {
      std::vector<std::string> words{term, "-T", pszLog, "-e"};
      words.insert(words.end(), editor.begin(), editor.end());
      words.push_back(pszLog);
      if (start(words, std::string(term) + " -e " + joined(editor) + " ($" + name + ")")) return TRUE;
    }
    return FALSE;
  }

  BOOL desktop_viewer() { return start({"xdg-open", pszLog}, "xdg-open"); }

  BOOL default_viewer() {
    std::string dir, copy, why;
    if (!make_lf_copy(pszLog, dir, copy, why)) {
      tried += std::string("  ") + kDefaultViewer + ": " + why + "\n";
      return FALSE;
    }
    return start({kDefaultViewer, "-title", pszLog, "-geometry", kDefaultGeometry, copy}, kDefaultViewer,
                 copy.c_str(), dir.c_str());
  }
};

}  // namespace

BOOL qroSplitCommand(PCSZ pszCommand, std::vector<std::string>* pWords) {
  pWords->clear();
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (PCSZ p = pszCommand; *p; ++p) {
    char c = *p;
    if (c == '\\' && p[1] == '\n') {  // a continued line
      ++p;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (!*++p) return FALSE;
      word += *p;
    } else if (c == '\'') {
      PCSZ quote_end = strchr(p + 1, '\'');
      if (!quote_end) return FALSE;
      word.append(p + 1, quote_end);
      p = quote_end;
    } else if (c == '"') {
      for (++p; *p != '"'; ++p) {
        if (!*p) return FALSE;
        if (*p == '\\' && p[1] && strchr("$`\"\\\n", p[1])) {
          if (*++p != '\n') word += *p;
        } else {
          word += *p;
        }
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  *pWords = std::move(words);
  return TRUE;
}

USHORT qroDisplayLog(HWND, USHORT, MPARAM, MPARAM) {
  PAPPSTATE app = qroApp();
  if (app->fHide) {
    std::string text = std::string("hide mode starts no viewer; the results log is ") + app->szLogFile;
    qroMessageBox(HWND_DESKTOP, app->hwndClient, text.c_str(), kCaption, 0, MB_OK | MB_MOVEABLE);
    return 0;
  }
  Trial t{app->szLogFile, {}};
  if (t.own_editor() || t.terminal_editor() || t.desktop_viewer() || t.default_viewer()) return 0;
  std::string text = std::string("The results log ") + app->szLogFile +
                     " could not be shown: no viewer started.\n\nTried in this order:\n" + t.tried +
                     "\nSet " QRO_EDITOR_VARIABLE
                     " to the command of a program that shows a text file; the log's path is given as its "
                     "last argument.";
  qroMessageBox(HWND_DESKTOP, app->hwndClient, text.c_str(), kCaption, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
  return 0;
}
