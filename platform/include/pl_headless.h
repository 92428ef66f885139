/* Test interface of the headless backend: an in-memory screen and
 * synthetic input devices for one process.
 *
 * Input injected here is device input: it goes through the window manager's
 * input pipeline synchronously (the record hook sees it, the focus window or
 * the window under the pointer receives the messages) before the call
 * returns. While a journal playback hook runs, device input is held back and
 * delivered, in order, when playback ends; the keys' physical state
 * (WinGetPhysKeyState) changes at once all the same.
 *
 * Clock: the real monotonic clock unless the virtual clock is on. With the
 * virtual clock on, time stands still until HeadlessAdvanceClock moves it, or
 * until the message loop has nothing to do but wait for a deadline (a timer,
 * the next playback event): then the clock jumps to that deadline at once
 * instead of sleeping, so timing is exact and instant.
 *
 * Screen: QUINTARO_SCREEN=<width>x<height> (16..8192 each) sets its size,
 * read when the backend opens; default 1024x768, 24 bits per pel. Where no
 * window covers it, the screen is black.
 *
 * Every call returns FALSE (or 0) when the headless backend is not the one
 * in use or not open. */
#ifndef PL_HEADLESS_H
#define PL_HEADLESS_H

#include "pl_types.h"

PL_EXTERN_C_BEGIN

/* A key by its scan code (the layer's numbers, pl_keys.h), pressed or
 * released. Characters follow the US layout and the Shift, Caps Lock and
 * Num Lock state of the injected keys (Num Lock starts on). */
PLAPI BOOL HeadlessInjectKey(USHORT scan, BOOL down);
/* The pointer moves to (x, y), screen coordinates, origin bottom left. */
PLAPI BOOL HeadlessInjectPointer(LONG x, LONG y);
/* Button 1, 2 or 3 goes down or up where the pointer is. */
PLAPI BOOL HeadlessInjectButton(USHORT button, BOOL down);

PLAPI void HeadlessSetVirtualClock(BOOL on);
PLAPI BOOL HeadlessQueryVirtualClock(void);
PLAPI void HeadlessAdvanceClock(ULONG ms);
PLAPI void HeadlessAdvanceClockNs(unsigned long long ns);
/* The calling thread shares the virtual clock (TRUE) or leaves it (FALSE; a
 * thread that ends leaves). The threads that share it take turns as one
 * simulated machine: the clock jumps only while every one of them waits with
 * nothing to do (no message, no screen change it waits for), and then to the
 * earliest deadline among them. For a test whose second thread plays an
 * application under test that must draw at its time while the first waits
 * for the screen (PlWaitScreenChange). */
PLAPI void HeadlessShareVirtualClock(BOOL on);

/* Alarms are counted, not sounded. */
PLAPI ULONG HeadlessQueryAlarmCount(void);
PLAPI SHORT HeadlessQueryLastAlarm(void); /* WA_* style of the last alarm, -1: none */

/* Writes the composited screen as an 8-bit RGB PNG. */
PLAPI BOOL HeadlessDumpScreen(PCSZ pszPngFile);

PL_EXTERN_C_END

#endif
