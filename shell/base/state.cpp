// The process-wide state record. Its defaults are set at start-up
// (qroResetState, the first step of qroStart), with every other state record.
#include "state.h"

namespace {

APPSTATE g_app;

}  // namespace

PAPPSTATE qroApp(void) { return &g_app; }
