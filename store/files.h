/* Files written whole: every file the program writes goes through here. */
#ifndef QRO_FILES_H
#define QRO_FILES_H

#include <stddef.h>

#include "pl_types.h"

/* Writes cb bytes to a temporary file in the target's directory, flushes it
 * to disk, renames it over pszFile and flushes the directory: the old file
 * or the new one is whole at every moment. FALSE (and errno set, the old
 * file untouched, no temporary left) when any step fails. */
BOOL qroWriteFileWhole(PCSZ pszFile, const void* pv, size_t cb);
/* Test seam: the next qroWriteFileWhole fails at the given step as a full
 * disk would (ENOSPC), the old file untouched; 0 clears it. */
#define QRO_FAIL_WRITE 1
#define QRO_FAIL_FLUSH 2
#define QRO_FAIL_RENAME 3
void qroFailNextWrite(int iStep);

#endif
