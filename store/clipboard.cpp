// Rename, the clipboard list, import and export.
#include <stdlib.h>
#include <string.h>

#include "klvutils.h"
#include "shell.h"
#include "store.h"

void qroRenameObject(PPLOBJECT) {}
void qroCutCopy(PPLOBJECT, BOOL) {}
void qroPaste(PPLOBJECT) {}
void qroImport(PPLOBJECT) {}
void qroExport(PPLOBJECT) {}

// Empties the clipboard list. A copy whose case is no longer in the product
// level (cut and not pasted back) takes the case's files with it.
void qroClearClipboard(PPLOBJECT ppl) {
  if (!ppl) return;
  for (SHORT n = LST_SIZE(ppl->hwndClipboard); n > 0; --n) {
    PCASEREC pc = (PCASEREC)LST_GETTAGDATA(ppl->hwndClipboard, 0);
    if (pc && LST_FIND(ppl->hwndAllCases, LIT_FIRST, pc->hdr.szName) < 0) {
      CHAR szFile[QRO_CCHPATH];
      if (pc->hdr.szAttachFile[0]) {
        strcpy(szFile, pc->hdr.szAttachFile);
        DosDelete(qroPrependPath(szFile), 0);
      }
      if (pc->szBitmapFile1[0]) {
        memset(szFile, 0, sizeof szFile);
        memcpy(szFile, pc->szBitmapFile1, strnlen(pc->szBitmapFile1, sizeof pc->szBitmapFile1 - 1));
        DosDelete(qroPrependPath(szFile), 0);
        pc->szBitmapFile1[0] = '\0';
      }
    }
    free(pc);
    LST_DELETE(ppl->hwndClipboard, 0);
  }
}

SHORT qroCountLists(PPLOBJECT, PCSZ) { return 0; }
