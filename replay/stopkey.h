/* The stop keys as the tester meets them: their names (the indicator, the
 * help, the hotkey dialog) and, for a lock key, its lock state, which the
 * press that stops a recording turns over and which is put back after it. */
#ifndef QRO_STOPKEY_H
#define QRO_STOPKEY_H

#include "platform.h"

#define QRO_CCHKEYNAME 41 /* a key's name and its NUL */

/* The name of a scan code as KLVUTILS names it; "key 0x.." for one without
 * a name. */
void qroKeyName(UCHAR scan, PSZ psz, USHORT cb);
/* The name of the key that stops a recording (fRecord) or a run. */
void qroStopKeyName(BOOL fRecord, PSZ psz, USHORT cb);
/* The help's symbols (HM_QUERY_SYMBOL): "stoprecordkey" and "stoprunkey",
 * the names of the keys set now. FALSE for any other name. */
BOOL qroHelpSymbol(PCSZ pszName, PSZ psz, USHORT cb);

/* At the start of a recording or a run: the lock state of the stop key
 * `scan`, when it is a lock key, to be put back at its end. */
void qroKeepLockState(UCHAR scan);
/* At the end: puts the kept state back once the key is up (XKB turns a
 * lock off on the release, not on the press), at once or on timer
 * QRO_TID_LOCKKEY of the client window. Nothing is typed or recorded. */
void qroPutBackLockState(void);
/* Forgets the kept state: nothing to put back. */
void qroForgetLockState(void);
/* Timer QRO_TID_LOCKKEY. */
void qroLockKeyTimer(void);

#endif
