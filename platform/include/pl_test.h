/* Test seam for modal work: while WinDlgBox, WinProcessDlg or WinMessageBox
 * runs its own message loop, a test cannot call anything from outside it.
 * With a callback registered here for a window id, the layer calls it from
 * inside that loop each time a frame of that id (a dialog's template id, a
 * message box's window id) becomes the active window, once the frame is
 * shown and has the focus. From the callback the test injects keys and
 * pointer input (pl_headless.h), sends messages, or dismisses the dialog.
 *
 * The callback runs as a posted message is handled, never inside the
 * activation itself, so everything it does sees a settled window system. */
#ifndef PL_TEST_H
#define PL_TEST_H

#include "pl_types.h"

PL_EXTERN_C_BEGIN

typedef void (*PFNTESTACTIVATE)(HWND hwndFrame, USHORT id, PVOID pUser);

/* Registers (or with a null callback removes) the callback for frames of
 * window id `id`; PLTEST_ANYID is called for every frame that has no callback
 * of its own. One callback per id; registering again replaces it. */
#define PLTEST_ANYID 0xFFFF
PLAPI BOOL PlTestOnActivate(USHORT id, PFNTESTACTIVATE pfn, PVOID pUser);
/* Removes every callback. */
PLAPI void PlTestClearActivate(void);

PL_EXTERN_C_END

#endif
