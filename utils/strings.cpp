// String tests and trimming, and the ready-made confirmation functions.
#include <cstring>

#include "klvutils.h"

extern "C" {

KLVAPI PSZ UTL_REMOVETRAILINGBLANKS(PSZ psz) {
  if (!psz) return nullptr;
  size_t n = std::strlen(psz);
  const size_t len = n;
  while (n > 0 && psz[n - 1] == ' ') --n;  // a blank is the space only
  if (n < len) psz[n] = '\0';              // an unchanged string is not written to
  return psz;
}

KLVAPI USHORT UTL_BLANKSTRING(PSZ psz) {
  if (!psz || psz[0] == '\0') return 1;
  // Nonzero is the number of blanks; it stops at 0xFFFF so that a long
  // string of blanks never wraps round to "not blank".
  size_t n = 0;
  for (const char* p = psz; *p; ++p) {
    if (*p != ' ') return 0;
    ++n;
  }
  return n > 0xFFFF ? 0xFFFF : static_cast<USHORT>(n);
}

KLVAPI USHORT UTL_OKAYEXIT(void) { return 1; }

KLVAPI USHORT UTL_FAILCASE(void) { return 0; }

}  // extern "C"
