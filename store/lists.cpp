// Group windows and object lists: the store's operations on them.
#include "store.h"

BOOL qroGetSelection(HWND *, SHORT *, SHORT *, PSZ) { return FALSE; }
void qroAddCase(PPLOBJECT, PCASEREC, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
void qroAddGroup(PPLOBJECT, PGROUPREC, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
void qroAddCaseToGroup(PPLOBJECT, PCSZ, PCASEREC, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
void qroUnlinkCase(PPLOBJECT, PCSZ, PCSZ, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
void qroRemoveCaseFromGroup(PPLOBJECT, PCSZ, PCSZ, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
void qroDeleteGroup(PPLOBJECT, PCSZ, PUSHORT pusCode) { *pusCode = OBJERR_BADOBJECT; }
PGROUPREC qroCreateGroup(PPLOBJECT, const OBJHEADER *, PUSHORT pusCode) {
  *pusCode = OBJERR_BADOBJECT;
  return nullptr;
}
PCASEREC qroCreateCase(PPLOBJECT, const OBJHEADER *, PUSHORT pusCode) {
  *pusCode = OBJERR_BADOBJECT;
  return nullptr;
}
void qroShowError(HWND, USHORT) {}
void qroShowLists(PPLOBJECT) {}
