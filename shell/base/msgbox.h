/* The message box as the program shows it everywhere. */
#ifndef QRO_MSGBOX_H
#define QRO_MSGBOX_H

#include "platform.h"

/* The program's questions: each takes a fixed answer in hide mode, where
 * nobody is there to give one (routines.cpp holds them as a table). */
#define QRO_ASK_OTHER 0       /* any box not named below */
#define QRO_ASK_SAVE 1        /* save the changes of the product level being closed (Open, Quit) */
#define QRO_ASK_SAVEREFUSED 2 /* the same for a read-only product level, whose data file was refused */
#define QRO_ASK_STARTANEW 3   /* save a read-only product level over its refused data file */
#define QRO_ASK_CUT 4         /* cut groups or cases */
#define QRO_ASK_DELETELEVEL 5 /* delete a product level (dialog 256) */
#define QRO_ASK_EDITOR 6      /* the object editor's questions */

/* Shows a box and returns the button pressed (MBID_*). In hide mode no box
 * is shown and nothing waits: a box that only informs (MB_OK alone) returns
 * MBID_OK, a question its fixed answer; the caption, the text and the
 * answer go to standard error and the debug trace. */
USHORT qroAsk(USHORT usQuestion, HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
              USHORT idWindow, USHORT flStyle);
/* qroAsk of a box that is none of the named questions (QRO_ASK_OTHER): in
 * hide mode a Yes/No question is answered No, any other question Cancel. */
USHORT qroMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     USHORT flStyle);
/* The answer qroAsk gives a question in hide mode. */
USHORT qroHideAnswer(USHORT usQuestion, USHORT flStyle);

#endif
