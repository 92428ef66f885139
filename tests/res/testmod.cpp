// A library that owns resources of its own; the tests load and unload it.
#include "pl_types.h"

extern "C" PLAPI int res_testmod_marker() { return 42; }
