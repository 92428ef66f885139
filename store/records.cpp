// The records of test objects and the product-level object.
#include "store.h"

void qroNewProductLevel(PPLOBJECT *pppl, HWND, PCSZ) { *pppl = nullptr; }
void qroNormaliseCase(PCASEREC) {}
void qroSetListColors(HWND, LONG, LONG) {}
void DumpObjects(PPLOBJECT) {}
