// Inside the recording and playback layer: what its files share.
#ifndef QRO_REPLAY_INTERNAL_H
#define QRO_REPLAY_INTERNAL_H

#include <stdio.h>

#include "replay.h"

/* The end of a recording (JHK_EXITRECORD, 5031, 5062). */
void qroEndRecording(void);

namespace qro {

// Sets or releases the journal hook of `type` (HK_JOURNALRECORD or
// HK_JOURNALPLAYBACK) with KLVHOOKS's procedure and module handle.
BOOL SetJournalHook(SHORT type, BOOL fSet);
// The Class/ID value of the focus window in form usForm (QRO_FOCUS_*).
ULONG FocusClassId(USHORT usForm);
void AtomName(ATOM atom, PSZ psz, USHORT cb);

// The replay's messages and commands (play.cpp); 0 for any other.
MRESULT OnPlayMessage(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// The title indicator (timers 1 and 2).
void BlinkTitle(void);

}  // namespace qro

#endif
