// Rename, the clipboard list, import and export.
#include "store.h"

void qroRenameObject(PPLOBJECT) {}
void qroCutCopy(PPLOBJECT, BOOL) {}
void qroPaste(PPLOBJECT) {}
void qroImport(PPLOBJECT) {}
void qroExport(PPLOBJECT) {}
void qroClearClipboard(PPLOBJECT) {}
SHORT qroCountLists(PPLOBJECT, PCSZ) { return 0; }
