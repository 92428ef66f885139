// The Record command and its record-delay countdown.
#include "shell.h"

void qroRecordCommand(HWND) {}
void qroRecordDelayTick(HWND) {}
void qroRecordNow(HWND) {}
