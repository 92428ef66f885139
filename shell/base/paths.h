/* Files of the data directory are named by their bare names in records and
 * completed just before use. */
#ifndef QRO_PATHS_H
#define QRO_PATHS_H

#include "pl_types.h"

/* Puts the data directory in front of a name without "/", in place; a
 * result that would not fit in 256 bytes leaves the buffer empty (a cut path
 * would name another file). */
PSZ qroPrependPath(PSZ pszFile);
/* Cuts a name to what follows its last "/", in place. */
PSZ qroStripPath(PSZ pszFile);

#endif
