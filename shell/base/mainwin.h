/* What any layer may do to the main window's outside: its title, and the
 * release of a remote client that waits for the program. */
#ifndef QRO_MAINWIN_H
#define QRO_MAINWIN_H

/* szTitle is "QUINTARO !", and " - product - level" when a product level is
 * open; it becomes the frame's title. */
void qroUpdateTitle(void);
/* Clears "\sem\qro" when a remote client waits on it. */
void qroSignalRemote(void);

#endif
