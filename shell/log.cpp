// The results log.
#include "shell.h"

void qroLogWrite(PCSZ) {}
void qroLogStart(void) {}
void qroLogOpened(PCSZ, PCSZ) {}
void qroFormatTime(time_t, CHAR szOut[QRO_CCHTIME]) { szOut[0] = 0; }
