// Rename, the clipboard list, import and export.
#include "store.h"

void qroRenameObject(PPLOBJECT) {}
void qroCutCopy(PPLOBJECT, BOOL) {}
void qroPaste(PPLOBJECT, PUSHORT pusCode) { *pusCode = OBJ_OK; }
void qroRenameEverywhere(PPLOBJECT, PCSZ, PCSZ) {}
void qroImport(PPLOBJECT) {}
void qroExport(PPLOBJECT) {}
void qroClearClipboard(PPLOBJECT) {}
SHORT qroCountLists(PPLOBJECT, PCSZ) { return 0; }
