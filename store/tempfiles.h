/* The temporary files that writers of the data directory leave behind when
 * their process dies in the middle of a write. */
#ifndef QRO_TEMPFILES_H
#define QRO_TEMPFILES_H

#include "pl_types.h"

/* Removes from the directory pszDir ("" is the current one) the temporary
 * files of processes that are no longer alive, under the two names the
 * system's writers give them:
 *
 *   .~<name>.<pid>-<n>   qroWriteFileWhole (files.h), pid and n in decimal
 *   ~<pid>_<n>.TMP       UTL_SAVEBITMAPTOFILE (klvutils.h), in lower-case hex
 *
 * A name is taken only when it is exactly one of these (no leading zeros, a
 * pid that fits); only regular files are removed, never a symbolic link (nor
 * what it names) or a directory, and nothing below pszDir. A file stays
 * while its pid is alive, whichever program that pid is now. Returns how
 * many files were removed. */
ULONG qroRemoveDeadTemps(PCSZ pszDir);

#endif
