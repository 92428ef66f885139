// The names of the keys by scan code: the text of string 300 + s of the
// library's string table. Kept here as a table so that the resource can be
// generated from it; UTL_GETKEYNAME reads names through loadKeyName.
#ifndef KLV_KEYNAMES_H
#define KLV_KEYNAMES_H

#include <span>

#include "pl_types.h"

namespace klv {

struct KeyName {
  UCHAR scan;
  const char *name;
};

// The 101 named scan codes, in ascending order.
std::span<const KeyName> keyNames();

// The name of scan code `scan`, or nullptr when it has none.
const char *keyNameOf(UCHAR scan);

// Copies the name of `scan` into buf as a string load does: at most cb - 1
// characters and a NUL. Returns the number of characters copied; 0 (and an
// empty buf when cb >= 1) when the scan code has no name.
SHORT loadKeyName(HAB hab, UCHAR scan, SHORT cb, char *buf);

}  // namespace klv

#endif
