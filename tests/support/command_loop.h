// The line protocol of the tests' helper processes: one command a line on
// stdin, one answer line for each on stdout, flushed at once; the line
// "exit", or the end of the input, ends the process's loop.
#ifndef TESTS_SUPPORT_COMMAND_LOOP_H
#define TESTS_SUPPORT_COMMAND_LOOP_H

#include <string>

#include "pl_win.h"

namespace testsupport {

// A command's answer to the line it was given.
using Command = std::string (*)(const std::string& line);

// Prints one answer line.
void answer(const std::string& text);

// A process without a window: answers line after line with run().
void serve_lines(Command run);

// A windowed process, whose commands run on the thread of `window`'s message
// loop, in queue order with everything else the window gets. Prints
// "ready <window in hex>"; then a reader thread posts each line to `window`
// as `msg` (the line in mp1, see answer_posted), and this thread dispatches
// its messages until the loop ends.
void serve_window(HAB hab, HWND window, USHORT msg);
// For `window`'s procedure, on `msg`: answers the line with run(), or, for
// "exit", ends the loop.
void answer_posted(HWND window, MPARAM mp1, Command run);

}  // namespace testsupport

#endif
