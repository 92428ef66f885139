// The import manifest: the data file's reader, then the rules a set must
// keep before anything of it is copied.
#include "manifest.h"

#include <string.h>

#include <unordered_set>

namespace {

// The type each kind of record must carry.
struct KIND {
  const char* pszWhat;
  const char* pszType;
};
constexpr KIND kGroup = {"group", "GROUP"};
constexpr KIND kCase = {"case", "CASE"};

bool refuse(std::string* pwhy, const std::string& why) {
  *pwhy = why;
  return false;
}

bool typed(const OBJHEADER& hdr, const KIND& kind, std::string* pwhy) {
  if (strcmp(hdr.szType, kind.pszType) == 0) return true;
  return refuse(
      pwhy, std::string("gives the ") + kind.pszWhat + " " + hdr.szName + " the type \"" + hdr.szType + "\"");
}

bool keeps_the_rules(const PLDATA& data, std::string* pwhy) {
  std::unordered_set<std::string> groups;
  for (const PLDATAGROUP& g : data.groups) {
    if (!groups.insert(g.rec.hdr.szName).second)
      return refuse(pwhy, std::string("names the group ") + g.rec.hdr.szName + " twice");
    if (!typed(g.rec.hdr, kGroup, pwhy)) return false;
  }
  for (const CASEREC& c : data.cases) {
    if (!typed(c.hdr, kCase, pwhy)) return false;
    for (const std::string& f : qroCaseFiles(c))
      if (!qroIsBareFileName(f))
        return refuse(pwhy, "names the file \"" + f + "\" for the case " + c.hdr.szName +
                                ", which is not the bare name of a file in the set");
  }
  return true;
}

}  // namespace

USHORT qroParseManifest(const std::string& text, PLDATA* pdata, std::string* pwhy) {
  USHORT rc = qroParsePlData(text, pdata, pwhy);
  if (rc != QRO_FILE_OK) return rc;
  if (keeps_the_rules(*pdata, pwhy)) return QRO_FILE_OK;
  pdata->groups.clear();
  pdata->cases.clear();
  return QRO_FILE_REFUSED;
}

std::vector<std::string> qroCaseFiles(const CASEREC& c) {
  std::vector<std::string> files;
  if (c.fRecorded && c.hdr.szAttachFile[0]) files.push_back(c.hdr.szAttachFile);
  if ((c.usBitmapStyle == BITMAP_MONO || c.usBitmapStyle == BITMAP_COLOR) && c.szBitmapFile1[0])
    files.push_back(c.szBitmapFile1);
  return files;
}

BOOL qroIsBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}
