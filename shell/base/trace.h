/* The debug trace, QUINTARO.DAT: written only when the program was started
 * with the d flag; every line is appended and the file closed again. */
#ifndef QRO_TRACE_H
#define QRO_TRACE_H

#include "pl_types.h"

void qroTrace(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));

#endif
