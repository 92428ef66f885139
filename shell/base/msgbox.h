/* The message box as the program shows it everywhere. */
#ifndef QRO_MSGBOX_H
#define QRO_MSGBOX_H

#include "platform.h"

/* In hide mode a box that only informs (MB_OK alone) does not wait: its
 * caption and text go to standard error and the debug trace and MBID_OK is
 * returned. */
USHORT qroMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     USHORT flStyle);

#endif
