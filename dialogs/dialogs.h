/* The recording editor and the case dialogs. One file per dialog procedure;
 * the object editor and the main window's dispatcher open them through these
 * names. */
#ifndef QRO_DIALOGS_H
#define QRO_DIALOGS_H

#include "platform.h"
#include "store.h"

/* Dialog 259: edits the recording of the case (its Attach filename in the
 * data directory). TRUE when Ok wrote it; the record's Attach filename then
 * names the file written (Ok may have copied it to a new name). An Insert
 * writes into the Recording File at once, whatever closes the dialog. */
BOOL qroEditRecording(HWND hwndOwner, PCASEREC pcase);
/* Dialog 258: how the case is judged. TRUE when Ok changed the record. */
BOOL qroEditConfirmation(HWND hwndOwner, PCASEREC pcase);
/* Dialog 263: the case's settings beside its fixed record (the settle
 * interval and time-out of its Screen Comparison). TRUE when Ok changed
 * them: the case then has settings of its own (fPresent) and the open
 * product level is marked modified. A value that is not a whole number
 * within its range is refused in a message box and the dialog stays. */
BOOL qroEditCaseSettings(HWND hwndOwner, PCASEREC pcase);
/* Command 5015 (Object > Case Settings...): dialog 263 on the selected case,
 * found as Properties finds it. Opens nothing in hide mode. */
void qroCaseSettingsCommand(PPLOBJECT ppl);
/* Dialog 260 for command 5044 (the stop-record hotkey) or 5045 (the
 * stop-run hotkey): the scan code stored, or DID_CANCEL. */
USHORT qroChooseHotkey(HWND hwndOwner, USHORT idCommand);
/* Dialog 262 for command 5052: the tune index (0 fastest, 5 normal, 10
 * slowest) of the replay state, which Ok sets to what the combo box holds (a
 * text that is no number leaves it as it was). The dialog opens on the
 * index, Normal checked at 5. 262 after Ok, when the caller sets the replay
 * speed from the index; DID_CANCEL after Cancel, which leaves the index and
 * the speed as they were. */
USHORT qroTuneSpeed(HWND hwndOwner);
#define QRO_TUNE_OK 262 /* the Ok button of dialog 262, and its result */
/* The same on any tune index: 262 after Ok, DID_CANCEL after Cancel. */
USHORT qroTuneIndexDialog(HWND hwndOwner, PUSHORT pusTuneIndex);

/* Each dialog's own state at its start value (the shell's qroResetState
 * calls them; each dialog also starts afresh when it opens). */
void qroRecEditReset(void);
void qroConfirmReset(void);
void qroCaseSettingsReset(void);
void qroHotkeyReset(void);
void qroTuneReset(void);

#endif
