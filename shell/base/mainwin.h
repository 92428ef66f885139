/* What any layer may do to the main window's outside: its title, the
 * release of a remote client that waits for the program, and the window
 * brought back after a run or a recording as the tester left it. */
#ifndef QRO_MAINWIN_H
#define QRO_MAINWIN_H

#include "pl_types.h"

/* szTitle is "QUINTARO !", and " - product - level" when a product level is
 * open; it becomes the frame's title. */
void qroUpdateTitle(void);
/* Clears "\sem\qro" when a remote client waits on it. */
void qroSignalRemote(void);

/* A run or the Record command is about to hide the main window: notes the
 * list of ours that has the keyboard focus (none when the focus is
 * elsewhere). */
void qroNoteFocusList(void);
/* The run or the recording is over: outside hide mode (or with fEvenInHide)
 * the main frame is shown, raised and activated, and the noted list gets the
 * focus back, its selection untouched; a list that is gone gives way to the
 * groups list. The open product level's selection fields are then brought
 * up to date (LSTN_SELECT to the main window). In hide mode nothing is shown
 * and the focus stays where it is. The note is used up either way. */
void qroRestoreMainWindow(BOOL fEvenInHide);

#endif
