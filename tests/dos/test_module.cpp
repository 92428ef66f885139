// A module for the module tests: the value tells which copy was loaded.
#include "pl_types.h"

extern "C" PLAPI USHORT DOSTEST_ANSWER(void) { return DOSTEST_VALUE; }
