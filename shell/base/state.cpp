// The process-wide state record. Its defaults are set at start-up
// (qroAppReset), which also resets the layers above.
#include "state.h"

namespace {

APPSTATE g_app;

}  // namespace

PAPPSTATE qroApp(void) { return &g_app; }
