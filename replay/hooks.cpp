// The program's binding to the hook library and the replay state.
#include <string.h>

#include "replay.h"

namespace {
REPLAYSTATE g_replay;
}

PREPLAYSTATE qroReplayState(void) { return &g_replay; }
void qroReplayReset(void) { memset(&g_replay, 0, sizeof g_replay); g_replay.usBitmapStyle = 281; }
void qroInitHooks(HWND) {}
void qroFreeHooks(void) {}
