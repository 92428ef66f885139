/* The indicator: a small window of its own in the top right corner of the
 * screen that tells a tester what runs and how to stop it ("Recording -
 * Num Lock stops"). It only shows (PlSetWindowPassive): it never takes the
 * focus or the pointer, so no event of it is recorded and input goes past
 * it to the application under test. Its title is its text, which must not
 * begin with the program's name: the one-instance check looks for that. */
#ifndef QRO_INDICATOR_H
#define QRO_INDICATOR_H

#include "platform.h"

/* Shows the indicator with `pszText` over every window, made on first use;
 * shown already, it takes the new text. */
void qroShowIndicator(PCSZ pszText);
/* Hides it; TRUE when it was on the screen (a capture that follows should
 * let the screen settle first). */
BOOL qroHideIndicator(void);
/* The indicator's window, 0 before it is first shown. */
HWND qroIndicatorWindow(void);

#endif
