// QUINTARO.PL and the product-level data files.
#include "store.h"
