/* Appending to the program's text files. */
#ifndef QRO_APPEND_H
#define QRO_APPEND_H

#include "pl_types.h"

/* Appends text to a file, every "\n" stored as CR LF, opening and closing
 * the file (the results log, the debug trace, the journal trace). FALSE when
 * the file cannot be opened or written. */
BOOL qroAppendText(PCSZ pszFile, PCSZ pszText);

#endif
