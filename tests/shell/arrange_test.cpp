// Group window arrangement and the Windows menu.
#include "app_fixture.h"
