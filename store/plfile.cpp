// QUINTARO.PL and the product-level data files. Nothing here knows a window:
// the readers fill plain records, the writers take them, and both trust
// nothing in a file that they have not checked against its size or its
// record field.
#include "plfile.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace {

using json = nlohmann::ordered_json;

constexpr size_t kCbEntry = sizeof(PLENTRY);
constexpr long kMaxDataFile = 256L * 1024 * 1024;  // far beyond 32767 full cases
constexpr const char *kFormat = "QUINTARO product level";
constexpr const char *kVersion = "2.20";

// ---- Whole files ----

// Reads a whole regular file: QRO_FILE_OK, _MISSING, or _DAMAGED with why.
USHORT read_whole(PCSZ pszFile, long cbMax, std::string *ptext, std::string *pwhy) {
  FILE *f = fopen(pszFile, "rb");
  if (!f) {
    if (errno == ENOENT) return QRO_FILE_MISSING;
    *pwhy = std::string("it cannot be opened (") + strerror(errno) + ")";
    return QRO_FILE_DAMAGED;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    *pwhy = "it is not a file";
    return QRO_FILE_DAMAGED;
  }
  if (st.st_size > cbMax) {
    fclose(f);
    *pwhy = "it is too large (" + std::to_string(st.st_size) + " bytes)";
    return QRO_FILE_DAMAGED;
  }
  ptext->resize(size_t(st.st_size));
  size_t got = ptext->empty() ? 0 : fread(ptext->data(), 1, ptext->size(), f);
  // Anything behind the size fstat gave means the file changed under us.
  bool more = fgetc(f) != EOF;
  bool err = ferror(f) != 0;
  fclose(f);
  if (err || got != ptext->size() || more) {
    ptext->clear();
    *pwhy = "it could not be read whole";
    return QRO_FILE_DAMAGED;
  }
  return QRO_FILE_OK;
}

bool has_nul(const CHAR *pch, size_t cb) { return memchr(pch, 0, cb) != nullptr; }

// ---- Texts and UTF-8 ----

bool valid_utf8(const std::string &s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (!len || i + len > n) return false;
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = (unsigned char)s[i + k];
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// A record's text as the file holds it: the layer's texts are UTF-8; 8-bit
// text that is not is taken as Latin-1 where that still fits the field, and
// otherwise its stray bytes become '?', so that the file always reads back.
std::string file_text(const CHAR *pch, size_t cb) {
  std::string s(pch, strnlen(pch, cb - 1));
  if (valid_utf8(s)) return s;
  std::string l1;
  for (unsigned char c : s) {
    if (c < 0x80) {
      l1 += char(c);
    } else {
      l1 += char(0xC0 | (c >> 6));
      l1 += char(0x80 | (c & 0x3F));
    }
  }
  if (l1.size() <= cb - 1) return l1;
  for (char &c : s)
    if ((unsigned char)c >= 0x80) c = '?';
  return s;
}

// ---- The fields of the records, as tables ----

enum FieldKind { FK_TEXT, FK_USHORT, FK_LONG };
struct FIELD {
  const char *pszKey;
  size_t off;  // in the record
  size_t cb;   // of a text field, NUL included
  FieldKind kind;
};

const FIELD kHeaderFields[] = {
    {"product", offsetof(OBJHEADER, szProduct), QRO_CCHNAME, FK_TEXT},
    {"level", offsetof(OBJHEADER, szLevel), QRO_CCHLEVEL, FK_TEXT},
    {"type", offsetof(OBJHEADER, szType), QRO_CCHTYPE, FK_TEXT},
    {"name", offsetof(OBJHEADER, szName), QRO_CCHNAME, FK_TEXT},
    {"description", offsetof(OBJHEADER, szDescription), QRO_CCHPATH, FK_TEXT},
    {"attachFile", offsetof(OBJHEADER, szAttachFile), QRO_CCHPATH, FK_TEXT},
    {"dataLength", offsetof(OBJHEADER, lDataLength), 0, FK_LONG},
};

const FIELD kCaseFields[] = {
    {"confirmProgram", offsetof(CASEREC, szConfirmProgram), QRO_CCHPROGRAM, FK_TEXT},
    {"confirmDll", offsetof(CASEREC, szConfirmDll), QRO_CCHDLL, FK_TEXT},
    {"confirmFunction", offsetof(CASEREC, szConfirmFunction), QRO_CCHFUNCTION, FK_TEXT},
    {"recorded", offsetof(CASEREC, fRecorded), 0, FK_USHORT},
    {"confirmFile1", offsetof(CASEREC, szConfirmFile1), QRO_CCHPATH, FK_TEXT},
    {"confirmFile2", offsetof(CASEREC, szConfirmFile2), QRO_CCHPATH, FK_TEXT},
    {"bitmapFile1", offsetof(CASEREC, szBitmapFile1), QRO_CCHBITMAP, FK_TEXT},
    {"confirmStyle", offsetof(CASEREC, usConfirmStyle), 0, FK_USHORT},
    {"bitmapStyle", offsetof(CASEREC, usBitmapStyle), 0, FK_USHORT},
};

void put_fields(json &j, const void *prec, const FIELD *pf, size_t n) {
  const char *base = static_cast<const char *>(prec);
  for (size_t i = 0; i < n; ++i) {
    const FIELD &f = pf[i];
    switch (f.kind) {
      case FK_TEXT:
        j[f.pszKey] = file_text(base + f.off, f.cb);
        break;
      case FK_USHORT: {
        USHORT us;
        memcpy(&us, base + f.off, sizeof us);
        j[f.pszKey] = us;
        break;
      }
      case FK_LONG: {
        LONG l;
        memcpy(&l, base + f.off, sizeof l);
        j[f.pszKey] = l;
        break;
      }
    }
  }
}

// Where a damaged value sits, for the message: "case 3", "group 1".
struct Where {
  const char *pszWhat;
  size_t i;  // from 0; shown from 1
  std::string str() const { return std::string(pszWhat) + " " + std::to_string(i + 1); }
};

// Reads one text value into a record field.
bool get_text(const json &j, const char *pszKey, CHAR *pch, size_t cb, const std::string &where, std::string *pwhy) {
  auto it = j.find(pszKey);
  if (it == j.end()) {
    *pwhy = where + " has no \"" + pszKey + "\"";
    return false;
  }
  if (!it->is_string()) {
    *pwhy = where + ": \"" + pszKey + "\" is not a text";
    return false;
  }
  const std::string &s = it->get_ref<const std::string &>();
  if (s.size() > cb - 1) {
    *pwhy = where + ": \"" + pszKey + "\" is longer than " + std::to_string(cb - 1) + " bytes";
    return false;
  }
  if (memchr(s.data(), 0, s.size())) {
    *pwhy = where + ": \"" + pszKey + "\" holds a NUL character";
    return false;
  }
  memset(pch, 0, cb);
  memcpy(pch, s.data(), s.size());
  return true;
}

bool get_number(const json &j, const char *pszKey, long long llMin, long long llMax, long long *pll,
                const std::string &where, std::string *pwhy) {
  auto it = j.find(pszKey);
  if (it == j.end()) {
    *pwhy = where + " has no \"" + pszKey + "\"";
    return false;
  }
  if (!it->is_number_integer()) {
    *pwhy = where + ": \"" + pszKey + "\" is not a whole number";
    return false;
  }
  long long ll = it->is_number_unsigned() ? (long long)std::min<unsigned long long>(it->get<unsigned long long>(),
                                                                                      (unsigned long long)LLONG_MAX)
                                          : it->get<long long>();
  if (ll < llMin || ll > llMax) {
    *pwhy = where + ": \"" + pszKey + "\" is out of range (" + std::to_string(llMin) + " to " +
            std::to_string(llMax) + ")";
    return false;
  }
  *pll = ll;
  return true;
}

bool get_fields(const json &j, void *prec, const FIELD *pf, size_t n, const std::string &where, std::string *pwhy) {
  char *base = static_cast<char *>(prec);
  for (size_t i = 0; i < n; ++i) {
    const FIELD &f = pf[i];
    long long ll = 0;
    switch (f.kind) {
      case FK_TEXT:
        if (!get_text(j, f.pszKey, base + f.off, f.cb, where, pwhy)) return false;
        break;
      case FK_USHORT: {
        if (!get_number(j, f.pszKey, 0, 65535, &ll, where, pwhy)) return false;
        USHORT us = USHORT(ll);
        memcpy(base + f.off, &us, sizeof us);
        break;
      }
      case FK_LONG: {
        if (!get_number(j, f.pszKey, INT32_MIN, INT32_MAX, &ll, where, pwhy)) return false;
        LONG l = LONG(ll);
        memcpy(base + f.off, &l, sizeof l);
        break;
      }
    }
  }
  return true;
}

const json *get_array(const json &j, const char *pszKey, const std::string &where, std::string *pwhy) {
  auto it = j.find(pszKey);
  if (it == j.end()) {
    *pwhy = where + " has no \"" + pszKey + "\"";
    return nullptr;
  }
  if (!it->is_array()) {
    *pwhy = where + ": \"" + pszKey + "\" is not a list";
    return nullptr;
  }
  if (it->size() > QRO_MAXITEMS) {
    *pwhy = where + ": \"" + pszKey + "\" has more than " + std::to_string(QRO_MAXITEMS) + " items";
    return nullptr;
  }
  return &*it;
}

USHORT parse(const std::string &text, PLDATA *pdata, std::string *pwhy) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error &e) {
    *pwhy = "it is cut short or is not a product-level file (error at byte " + std::to_string(e.byte) + ")";
    return QRO_FILE_DAMAGED;
  }
  if (!j.is_object()) {
    *pwhy = "it is not a product-level file";
    return QRO_FILE_DAMAGED;
  }
  auto format = j.find("format");
  if (format == j.end() || !format->is_string() || *format != kFormat) {
    *pwhy = "it is not a product-level file (its \"format\" is not \"" + std::string(kFormat) + "\")";
    return QRO_FILE_DAMAGED;
  }
  auto version = j.find("version");
  if (version == j.end() || !version->is_string()) {
    *pwhy = "it has no version";
    return QRO_FILE_DAMAGED;
  }
  if (*version != kVersion) {
    *pwhy = "its version is \"" + version->get<std::string>() + "\"; this program reads version \"" + kVersion + "\"";
    return QRO_FILE_DAMAGED;
  }
  const std::string top = "the file";
  if (!get_text(j, "product", pdata->szProduct, sizeof pdata->szProduct, top, pwhy) ||
      !get_text(j, "level", pdata->szLevel, sizeof pdata->szLevel, top, pwhy))
    return QRO_FILE_DAMAGED;
  const json *pcases = get_array(j, "cases", top, pwhy);
  const json *pgroups = pcases ? get_array(j, "groups", top, pwhy) : nullptr;
  if (!pgroups) return QRO_FILE_DAMAGED;

  std::unordered_set<std::string> names;
  pdata->cases.resize(pcases->size());
  for (size_t i = 0; i < pcases->size(); ++i) {
    const json &jc = (*pcases)[i];
    std::string where = Where{"case", i}.str();
    if (!jc.is_object()) {
      *pwhy = where + " is not a record";
      return QRO_FILE_DAMAGED;
    }
    CASEREC &c = pdata->cases[i];
    memset(&c, 0, sizeof c);
    if (!get_fields(jc, &c.hdr, kHeaderFields, std::size(kHeaderFields), where, pwhy) ||
        !get_fields(jc, &c, kCaseFields, std::size(kCaseFields), where, pwhy))
      return QRO_FILE_DAMAGED;
    if (!names.insert(c.hdr.szName).second) {
      *pwhy = "the case name \"" + std::string(c.hdr.szName) + "\" is there twice";
      return QRO_FILE_DAMAGED;
    }
  }
  pdata->groups.resize(pgroups->size());
  for (size_t i = 0; i < pgroups->size(); ++i) {
    const json &jg = (*pgroups)[i];
    std::string where = Where{"group", i}.str();
    if (!jg.is_object()) {
      *pwhy = where + " is not a record";
      return QRO_FILE_DAMAGED;
    }
    PLDATAGROUP &g = pdata->groups[i];
    memset(&g.rec, 0, sizeof g.rec);
    if (!get_fields(jg, &g.rec.hdr, kHeaderFields, std::size(kHeaderFields), where, pwhy)) return QRO_FILE_DAMAGED;
    const json *prefs = get_array(jg, "cases", where, pwhy);
    if (!prefs) return QRO_FILE_DAMAGED;
    g.cases.reserve(prefs->size());
    for (size_t k = 0; k < prefs->size(); ++k) {
      const json &jn = (*prefs)[k];
      std::string at = where + " (\"" + g.rec.hdr.szName + "\"), case " + std::to_string(k + 1);
      if (!jn.is_string()) {
        *pwhy = at + " is not a text";
        return QRO_FILE_DAMAGED;
      }
      const std::string &n = jn.get_ref<const std::string &>();
      if (!names.count(n)) {
        *pwhy = at + ": \"" + n + "\" is not among the cases";
        return QRO_FILE_DAMAGED;
      }
      g.cases.push_back(n);
    }
  }
  return QRO_FILE_OK;
}

}  // namespace

// ---- QUINTARO.PL ----

USHORT qroReadPlList(PCSZ pszFile, std::vector<PLENTRY> *pentries, std::string *pwhy) {
  pentries->clear();
  std::string text;
  USHORT rc = read_whole(pszFile, long(2 + kCbEntry * 65535), &text, pwhy);
  if (rc != QRO_FILE_OK) return rc;
  if (text.size() < 2) {
    *pwhy = "it is shorter than its count of entries";
    return QRO_FILE_DAMAGED;
  }
  size_t count = size_t((unsigned char)text[0]) | size_t((unsigned char)text[1]) << 8;
  if (text.size() != 2 + kCbEntry * count) {
    *pwhy = "its size (" + std::to_string(text.size()) + " bytes) does not match its count of " +
            std::to_string(count) + " entries";
    return QRO_FILE_DAMAGED;
  }
  pentries->resize(count);
  for (size_t i = 0; i < count; ++i) {
    PLENTRY &e = (*pentries)[i];
    memcpy(&e, text.data() + 2 + kCbEntry * i, kCbEntry);
    if (!has_nul(e.szProduct, sizeof e.szProduct) || !has_nul(e.szLevel, sizeof e.szLevel) ||
        !has_nul(e.szAttachFile, sizeof e.szAttachFile)) {
      pentries->clear();
      *pwhy = "entry " + std::to_string(i + 1) + " has a text longer than its field";
      return QRO_FILE_DAMAGED;
    }
  }
  return QRO_FILE_OK;
}

BOOL qroWritePlList(PCSZ pszFile, const std::vector<PLENTRY> &entries) {
  if (entries.size() > 65535) {
    errno = EOVERFLOW;
    return FALSE;
  }
  std::string bytes(2 + kCbEntry * entries.size(), '\0');
  bytes[0] = char(entries.size() & 0xFF);
  bytes[1] = char(entries.size() >> 8);
  if (!entries.empty()) memcpy(bytes.data() + 2, entries.data(), kCbEntry * entries.size());
  return qroWriteFileWhole(pszFile, bytes.data(), bytes.size());
}

// ---- Product-level data files ----

USHORT qroParsePlData(const std::string &text, PLDATA *pdata, std::string *pwhy) {
  pdata->groups.clear();
  pdata->cases.clear();
  memset(pdata->szProduct, 0, sizeof pdata->szProduct);
  memset(pdata->szLevel, 0, sizeof pdata->szLevel);
  if (text.empty()) return QRO_FILE_OK;  // created, never saved
  USHORT rc;
  try {
    rc = parse(text, pdata, pwhy);
  } catch (const std::bad_alloc &) {
    *pwhy = "there is not enough memory to read it";
    rc = QRO_FILE_DAMAGED;
  }
  if (rc != QRO_FILE_OK) {
    pdata->groups.clear();
    pdata->cases.clear();
  }
  return rc;
}

USHORT qroReadPlData(PCSZ pszFile, PLDATA *pdata, std::string *pwhy) {
  pdata->groups.clear();
  pdata->cases.clear();
  std::string text;
  USHORT rc = read_whole(pszFile, kMaxDataFile, &text, pwhy);
  if (rc != QRO_FILE_OK) return rc;
  return qroParsePlData(text, pdata, pwhy);
}

std::string qroFormatPlData(const PLDATA &data) {
  json j;
  j["format"] = kFormat;
  j["version"] = kVersion;
  j["product"] = file_text(data.szProduct, sizeof data.szProduct);
  j["level"] = file_text(data.szLevel, sizeof data.szLevel);
  json groups = json::array();
  for (const PLDATAGROUP &g : data.groups) {
    json jg = json::object();
    put_fields(jg, &g.rec.hdr, kHeaderFields, std::size(kHeaderFields));
    json refs = json::array();
    for (const std::string &n : g.cases) refs.push_back(file_text(n.c_str(), QRO_CCHNAME));
    jg["cases"] = std::move(refs);
    groups.push_back(std::move(jg));
  }
  j["groups"] = std::move(groups);
  json cases = json::array();
  for (const CASEREC &c : data.cases) {
    json jc = json::object();
    put_fields(jc, &c.hdr, kHeaderFields, std::size(kHeaderFields));
    put_fields(jc, &c, kCaseFields, std::size(kCaseFields));
    cases.push_back(std::move(jc));
  }
  j["cases"] = std::move(cases);
  return j.dump(2) + "\n";
}

BOOL qroWritePlData(PCSZ pszFile, const PLDATA &data) {
  std::string text;
  try {
    text = qroFormatPlData(data);
  } catch (const std::exception &) {
    errno = ENOMEM;
    return FALSE;
  }
  return qroWriteFileWhole(pszFile, text.data(), text.size());
}
