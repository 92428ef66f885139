// Files written whole.
#include "store.h"

BOOL qroWriteFileWhole(PCSZ, const void *, size_t) { return FALSE; }
