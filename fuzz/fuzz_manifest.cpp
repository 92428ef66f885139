// The import manifest OBJECTS.PL (qroParseManifest): any text. It takes a
// subset of what the data file's reader takes: a text that reader refuses is
// refused for its very reason; one it takes is refused by the manifest only
// when a rule of the set is broken (a group name twice, a record of another
// type, a file a case uses named by more than a bare name), with a reason,
// and taken when none is. What is taken keeps every rule, formats to a text
// that reads back as the same manifest, and formats the same again.
#include <set>
#include <string>

#include "fuzz_check.h"
#include "manifest.h"

namespace {

// The rules, stated again without the reader: true when `pl` breaks one.
bool breaks_a_rule(const PLDATA& pl) {
  std::set<std::string> groups;
  for (const PLDATAGROUP& g : pl.groups)
    if (!groups.insert(g.rec.hdr.szName).second || std::string(g.rec.hdr.szType) != "GROUP") return true;
  for (const CASEREC& c : pl.cases) {
    if (std::string(c.hdr.szType) != "CASE") return true;
    std::string files[2];
    if (c.fRecorded) files[0] = c.hdr.szAttachFile;
    if (c.usBitmapStyle == BITMAP_MONO || c.usBitmapStyle == BITMAP_COLOR) files[1] = c.szBitmapFile1;
    for (const std::string& f : files)
      if (f == "." || f == ".." || f.find('/') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

FUZZ_ENTRY(manifest) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PLDATA pl, m;
  std::string plWhy, why;
  const USHORT plRc = qroParsePlData(text, &pl, &plWhy);
  const USHORT rc = qroParseManifest(text, &m, &why);
  if (plRc != QRO_FILE_OK) {
    FUZZ_CHECK(rc == plRc && why == plWhy);
    FUZZ_CHECK(m.groups.empty() && m.cases.empty());
    return 0;
  }
  FUZZ_CHECK(rc == (breaks_a_rule(pl) ? QRO_FILE_REFUSED : QRO_FILE_OK));
  if (rc != QRO_FILE_OK) {
    FUZZ_CHECK(!why.empty());
    FUZZ_CHECK(m.groups.empty() && m.cases.empty());
    return 0;
  }
  FUZZ_CHECK(m.groups.size() == pl.groups.size() && m.cases.size() == pl.cases.size());
  for (const CASEREC& c : m.cases)
    for (const std::string& f : qroCaseFiles(c)) FUZZ_CHECK(qroIsBareFileName(f) && !f.empty());
  const std::string shown = qroFormatPlData(m);
  PLDATA again;
  FUZZ_CHECK(qroParseManifest(shown, &again, &why) == QRO_FILE_OK);
  FUZZ_CHECK(again.groups.size() == m.groups.size() && again.cases.size() == m.cases.size());
  for (size_t i = 0; i < m.groups.size(); ++i) FUZZ_CHECK(again.groups[i].cases == m.groups[i].cases);
  FUZZ_CHECK(qroFormatPlData(again) == shown);
  return 0;
}
