// The object editor (dialog 257).
#include "store.h"

void qroCreateObject(PPLOBJECT) {}
void qroChangeObject(PPLOBJECT, HWND) {}
