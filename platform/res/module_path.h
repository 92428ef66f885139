// The kernel layer's module table, as resources need it: the file of a module
// that DosLoadModule loaded. Null for a handle it does not know. Declared
// weak so that resources work (with the program's own module only) while the
// kernel layer does not provide it.
#ifndef PL_RES_MODULE_PATH_H
#define PL_RES_MODULE_PATH_H

#include "pl_types.h"

extern "C" const char* pl_dos_module_path(HMODULE hmod) __attribute__((weak));

#endif
