// The dispatcher and its commands.
#include "app_fixture.h"
