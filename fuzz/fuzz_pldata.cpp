// The product-level data file (JSON): any text, through both of its readers'
// uses. The store's (qroParsePlData): what it accepts formats to a text that
// reads back to the same product level, formatted the same again; the counts
// of groups and cases survive, and so do the windows' places. qroremote's
// view of it (parse_level, built on the store's reader): it takes exactly the
// texts the store takes, refuses the others with the store's very reason, and
// holds the store's groups in order and one entry for each case.
//
// qroremote's half needs qroremote_core; the builds that link it define
// QRO_FUZZ_QROREMOTE (the fuzz build, and tests/remote's replay of the kept
// inputs).
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "plfile.h"
#ifdef QRO_FUZZ_QROREMOTE
#include "results.h"
#endif

namespace {

#ifdef QRO_FUZZ_QROREMOTE
// A data directory under a file, so that no Recording File is ever found
// there: every recorded case of the view counts as one a run replays (and
// judges), every other as none.
constexpr const char* kNoDataDir = "/dev/null/";

void check_view(const std::string& text, USHORT rc, const PLDATA& pl, const std::string& why) {
  qroremote::Level level;
  std::string err;
  const bool ok = qroremote::parse_level(text, kNoDataDir, &level, &err);
  FUZZ_CHECK(ok == (rc == QRO_FILE_OK));
  if (!ok) {
    FUZZ_CHECK(err == why);
    FUZZ_CHECK(level.groups.empty() && level.recorded.empty());
    return;
  }
  FUZZ_CHECK(level.groups.size() == pl.groups.size());
  for (size_t i = 0; i < pl.groups.size(); ++i) {
    FUZZ_CHECK(level.groups[i].name == pl.groups[i].rec.hdr.szName);
    FUZZ_CHECK(level.groups[i].cases == pl.groups[i].cases);
  }
  FUZZ_CHECK(level.recorded.size() == pl.cases.size());
  for (const CASEREC& c : pl.cases) {
    auto it = level.recorded.find(c.hdr.szName);
    // No file is there: a recorded case is replayed, and judged.
    FUZZ_CHECK(it != level.recorded.end() && it->second == (c.fRecorded != 0));
  }
}
#endif

}  // namespace

FUZZ_ENTRY(pldata) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PLDATA pl;
  std::string why;
  const USHORT rc = qroParsePlData(text, &pl, &why);
#ifdef QRO_FUZZ_QROREMOTE
  check_view(text, rc, pl, why);
#endif
  if (rc != QRO_FILE_OK) {
    FUZZ_CHECK(rc == QRO_FILE_DAMAGED && !why.empty());
    FUZZ_CHECK(pl.groups.empty() && pl.cases.empty());
    return 0;
  }
  const std::string shown = qroFormatPlData(pl);
  PLDATA again;
  FUZZ_CHECK(qroParsePlData(shown, &again, &why) == QRO_FILE_OK);
  FUZZ_CHECK(again.groups.size() == pl.groups.size() && again.cases.size() == pl.cases.size());
  for (size_t i = 0; i < pl.groups.size(); ++i) {
    FUZZ_CHECK(again.groups[i].cases == pl.groups[i].cases);
    FUZZ_CHECK(memcmp(&again.groups[i].rec.place, &pl.groups[i].rec.place, sizeof(WINPLACE)) == 0);
  }
  // The windows' places come back as they were read.
  FUZZ_CHECK(memcmp(&again.placeGroups, &pl.placeGroups, sizeof(WINPLACE)) == 0);
  FUZZ_CHECK(memcmp(&again.placeClipboard, &pl.placeClipboard, sizeof(WINPLACE)) == 0);
  FUZZ_CHECK(qroFormatPlData(again) == shown);
  return 0;
}
