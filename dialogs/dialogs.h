/* The recording editor and the case dialogs. One file per dialog procedure;
 * the object editor and the dispatcher open them through these names. */
#ifndef QRO_DIALOGS_H
#define QRO_DIALOGS_H

#include "platform.h"
#include "store.h"

/* Dialog 259: edits the recording of the case. TRUE when Ok wrote it. */
BOOL qroEditRecording(HWND hwndOwner, PCASEREC pcase);
/* Dialog 258: how the case is judged. TRUE when Ok changed the record. */
BOOL qroEditConfirmation(HWND hwndOwner, PCASEREC pcase);
/* Dialog 260: the stop-record (5044) or stop-run (5045) hotkey. */
void qroChooseHotkey(HWND hwndOwner, USHORT idCommand);
/* Dialog 262: the replay speed (5052). */
void qroTuneSpeed(HWND hwndOwner);

#endif
