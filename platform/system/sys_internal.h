// What this area calls of the window manager core.
#ifndef PL_SYSTEM_SYS_INTERNAL_H
#define PL_SYSTEM_SYS_INTERNAL_H

#include "pl_win.h"

#endif
