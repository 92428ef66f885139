/* Display Log (5009): the results log shown in a viewer of its own. */
#ifndef QRO_DISPLAYLOG_H
#define QRO_DISPLAYLOG_H

#include <string>
#include <vector>

#include "platform.h"

/* The environment variable naming the viewer, tried first. */
#define QRO_EDITOR_VARIABLE "QUINTARO_EDITOR"

/* Starts a viewer on the results log (szLogFile) and returns at once; the
 * first of these that starts is taken:
 *   1. $QUINTARO_EDITOR;
 *   2. $VISUAL, else $EDITOR, in a terminal emulator: x-terminal-emulator,
 *      then xterm ("-T title -e command... log");
 *   3. xdg-open;
 *   4. xmore, which the setup installs, on a copy of the log with LF line
 *      ends, removed when the viewer ends (the log keeps CR LF).
 * A variable's value is a command with arguments, split into words by
 * qroSplitCommand; the log's path is its last argument. Nothing goes
 * through a shell. A candidate that cannot be executed (not found, not
 * executable) gives way to the next; one that starts and then fails is not
 * seen. When none starts, a box names each one tried and why it failed and
 * says to set QUINTARO_EDITOR. In hide mode nothing is started (nobody is
 * there to look): a line on standard error says so and where the log is.
 * The dispatcher routes 5009 here. */
USHORT qroDisplayLog(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

/* Splits a command into words as a shell splits words, but expands
 * nothing: words end at blanks, tabs and newlines; '...' is taken as it
 * is; in "..." a backslash quotes only $ ` " \ and newline; elsewhere a
 * backslash quotes the next character, and a backslash before a newline
 * is removed with it. ; | & $ ~ * and the like are ordinary characters, so
 * "true; touch x" is the three words "true;", "touch", "x". FALSE (and
 * *pWords empty) for an unterminated quote or a trailing backslash. */
BOOL qroSplitCommand(PCSZ pszCommand, std::vector<std::string>* pWords);

#endif
