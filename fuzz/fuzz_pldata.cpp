// The product-level data file (JSON): any text. What the reader accepts
// formats to a text that reads back to the same product level, formatted
// the same again; the counts of groups and cases survive.
#include <string>

#include "fuzz_check.h"
#include "plfile.h"

FUZZ_ENTRY(pldata) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PLDATA pl;
  std::string why;
  const USHORT rc = qroParsePlData(text, &pl, &why);
  if (rc != QRO_FILE_OK) {
    FUZZ_CHECK(rc == QRO_FILE_DAMAGED && !why.empty());
    FUZZ_CHECK(pl.groups.empty() && pl.cases.empty());
    return 0;
  }
  const std::string shown = qroFormatPlData(pl);
  PLDATA again;
  FUZZ_CHECK(qroParsePlData(shown, &again, &why) == QRO_FILE_OK);
  FUZZ_CHECK(again.groups.size() == pl.groups.size() && again.cases.size() == pl.cases.size());
  for (size_t i = 0; i < pl.groups.size(); ++i) FUZZ_CHECK(again.groups[i].cases == pl.groups[i].cases);
  FUZZ_CHECK(qroFormatPlData(again) == shown);
  return 0;
}
