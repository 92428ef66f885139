// The store's helpers for the files of the data directory.
#include "datafiles.h"
#include "klvutils.h"
#include "paths.h"
#include "state.h"
#include <stdio.h>

namespace store {

void copy_text(PSZ dst, size_t cb, PCSZ src) { snprintf(dst, cb, "%s", src); }

void full_name(PCSZ bare, CHAR out[QRO_CCHPATH]) {
  copy_text(out, QRO_CCHPATH, bare);
  qroPrependPath(out);
}

BOOL new_data_file(PSZ dst, size_t cb, PCSZ ext) {
  CHAR path[QRO_CCHPATH];
  copy_text(path, sizeof path, qroApp()->szDataDir);
  if (!UTL_UNIQUEFILENAME(path, (PSZ)ext)) return FALSE;
  qroStripPath(path);
  copy_text(dst, cb, path);
  return TRUE;
}

void copy_data_file(PCSZ fromBare, PCSZ toBare) {
  CHAR from[QRO_CCHPATH], to[QRO_CCHPATH];
  full_name(fromBare, from);
  full_name(toBare, to);
  DosCopy(from, to, DCPY_EXISTING, 0);
}

void delete_data_file(PCSZ bare) {
  if (!bare[0]) return;
  CHAR path[QRO_CCHPATH];
  full_name(bare, path);
  DosDelete(path, 0);
}

}  // namespace store
