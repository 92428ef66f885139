// A Recording File as text: the line of each record, the reader of such
// lines, the whole-file writer and the differences of two recordings.
#include "rectext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "klvutils.h"
#include "pl_keys.h"

namespace {

// The message kinds by name; any other message is written as its number.
struct Kind {
  USHORT msg;
  const char* name;
  bool key;  // the key messages' parameters are shown field by field
};
constexpr std::array<Kind, 13> kKinds{{
    {0x0070, "MOUSEMOVE", false},
    {0x0071, "BUTTON1DOWN", false},
    {0x0072, "BUTTON1UP", false},
    {0x0073, "BUTTON1DBLCLK", false},
    {0x0074, "BUTTON2DOWN", false},
    {0x0075, "BUTTON2UP", false},
    {0x0076, "BUTTON2DBLCLK", false},
    {0x0077, "BUTTON3DOWN", false},
    {0x0078, "BUTTON3UP", false},
    {0x0079, "BUTTON3DBLCLK", false},
    {0x007A, "CHAR", true},
    {0x007B, "VIOCHAR", true},
    {0x007C, "JOURNALNOTIFY", false},
}};

// The fields of each form, in the order the writer prints them.
constexpr std::array<const char*, 8> kKeyFields{{"scan", "rep", "flags", "char", "vk", "hwnd", "x", "y"}};
constexpr std::array<const char*, 5> kOtherFields{{"x", "y", "hwnd", "mp1", "mp2"}};
constexpr std::array<const char*, 5> kBeginFields{{"focus", "x", "y", "mp1", "mp2"}};

// The begin record (recfile.h) is a kind of its own; its focus field names
// the form of the recording's Class/ID values.
constexpr const char* kBeginKind = "BEGIN";
struct FocusForm {
  USHORT form;
  const char* name;
};
constexpr std::array<FocusForm, 2> kFocusForms{
    {{QRO_FOCUS_LETTERS, "letters"}, {QRO_FOCUS_HASHED, "hashed"}}};

constexpr size_t kKeyNameSize = 41;  // as the hotkey dialog asks for it

const Kind* kindOf(USHORT msg) {
  for (const Kind& k : kKinds)
    if (k.msg == msg) return &k;
  return nullptr;
}

const Kind* kindNamed(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

uint32_t get32(const QROREC& r, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | r.ab[at + i];
  return v;
}

void put32(QROREC& r, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r.ab[at + i] = BYTE(v >> (8 * i));
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// KLVUTILS's name of a scan code; empty when it has none.
std::string keyName(unsigned scan) {
  char buf[kKeyNameSize] = {};
  const SHORT n = UTL_GETKEYNAME(0, USHORT(scan), SHORT(sizeof buf), buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// KLVUTILS's name of one key flag ("" when the bit has none), without the
// blank that UTL_KEYFLAGS puts after it.
std::string flagName(USHORT bit) {
  char buf[128] = {};
  UTL_KEYFLAGS(bit, buf);
  std::string s = buf;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The single bits with a name, in UTL_KEYFLAGS's output order.
const std::vector<std::pair<USHORT, std::string>>& namedFlags() {
  static const std::vector<std::pair<USHORT, std::string>> flags = [] {
    // UTL_KEYFLAGS of all bits names them in its order: find each name's bit.
    std::vector<std::pair<USHORT, std::string>> byBit;
    for (int b = 0; b < 16; ++b) {
      std::string n = flagName(USHORT(1u << b));
      if (!n.empty()) byBit.emplace_back(USHORT(1u << b), n);
    }
    char all[256] = {};
    UTL_KEYFLAGS(0xFFFF, all);
    std::vector<std::pair<USHORT, std::string>> ordered;
    for (const char* p = all; *p;) {
      const char* end = std::strchr(p, ' ');
      std::string n = end ? std::string(p, size_t(end - p)) : std::string(p);
      for (const auto& f : byBit)
        if (f.second == n) ordered.push_back(f);
      if (!end) break;
      p = end + 1;
    }
    return ordered;
  }();
  return flags;
}

std::string flagsText(USHORT flags) {
  if (flags == 0) return "0";
  std::string s;
  USHORT rest = flags;
  for (const auto& [bit, name] : namedFlags()) {
    if (!(flags & bit)) continue;
    if (!s.empty()) s += '|';
    s += name;
    rest = USHORT(rest & ~bit);
  }
  if (rest) {
    if (!s.empty()) s += '|';
    s += format("0x%04X", rest);
  }
  return s;
}

bool printable(unsigned c) { return c > 0x20 && c < 0x7F && c != '\'' && c != '"' && c != '\\'; }

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

// ---- Reading ----

struct Fault {
  std::string message;
};

// Splits a line at blanks and tabs; a double-quoted part (with \" and \\)
// stays inside its field. A quote left open is a fault.
std::vector<std::string> split(const std::string& line, std::string& error) {
  std::vector<std::string> out;
  std::string cur;
  bool in = false, quote = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == '"') {
        quote = false;
        cur += c;
      } else {
        cur += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in) out.push_back(cur);
      cur.clear();
      in = false;
      continue;
    }
    in = true;
    if (c == '"') quote = true;
    cur += c;
  }
  if (quote) error = "a quoted name is not closed";
  if (in) out.push_back(cur);
  return out;
}

// A number in decimal or (with 0x) hexadecimal, optionally signed, within
// [lo, hi].
std::optional<int64_t> number(const std::string& s, int64_t lo, int64_t hi) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size() || s.size() - i > 16) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * base + d;
    if (v > (int64_t(1) << 40)) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<int64_t> flagsValue(const std::string& s) {
  int64_t v = 0;
  size_t at = 0;
  for (;;) {
    const size_t bar = s.find('|', at);
    const std::string part = s.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    bool named = false;
    for (const auto& [bit, name] : namedFlags()) {
      if (part == name) {
        v |= bit;
        named = true;
      }
    }
    if (!named) {
      const auto n = number(part, 0, 0xFFFF);
      if (!n) return std::nullopt;
      v |= *n;
    }
    if (bar == std::string::npos) return v;
    at = bar + 1;
  }
}

std::optional<int64_t> charValue(const std::string& s) {
  if (s.size() == 3 && s[0] == '\'' && s[2] == '\'' && printable(UCHAR(s[1]))) return UCHAR(s[1]);
  return number(s, 0, 0xFFFF);
}

// Reads one record line into rec; throws Fault.
void parseRecord(const std::vector<std::string>& tok, QROREC& rec) {
  const auto time = number(tok[0], 0, 0xFFFFFFFFll);
  if (!time) throw Fault{"\"" + tok[0] + "\" is not a time stamp (milliseconds, 0 to 4294967295)"};
  if (tok.size() < 2) throw Fault{"the kind of event is missing"};
  USHORT msg;
  bool key = false;
  const bool begin = tok[1] == kBeginKind;
  if (begin) {
    msg = 0x0070;  // WM_MOUSEMOVE
  } else if (const Kind* k = kindNamed(tok[1])) {
    msg = k->msg;
    key = k->key;
  } else if (tok[1].rfind("0x", 0) == 0 && number(tok[1], 0, 0xFFFF)) {
    msg = USHORT(*number(tok[1], 0, 0xFFFF));
    // A named message written as a number would read back under its name.
    if (kindOf(msg)) throw Fault{"message " + tok[1] + " is written as " + kindOf(msg)->name};
  } else {
    throw Fault{"unknown kind of event \"" + tok[1] + "\""};
  }

  std::map<std::string, std::string> fields;
  std::optional<std::string> name;
  for (size_t i = 2; i < tok.size(); ++i) {
    const size_t eq = tok[i].find('=');
    if (eq == std::string::npos || eq == 0) throw Fault{"\"" + tok[i] + "\" is not a field (name=value)"};
    const std::string f = tok[i].substr(0, eq), v = tok[i].substr(eq + 1);
    if (key && f == "key") {
      if (name) throw Fault{"field key is given twice"};
      if (v.size() < 2 || v.front() != '"' || v.back() != '"') throw Fault{"the key's name must be quoted"};
      name = v.substr(1, v.size() - 2);
      continue;
    }
    bool known = false;
    if (begin) {
      for (const char* k : kBeginFields) known = known || f == k;
    } else if (key) {
      for (const char* k : kKeyFields) known = known || f == k;
    } else {
      for (const char* k : kOtherFields) known = known || f == k;
    }
    if (!known) throw Fault{"unknown field \"" + f + "\" for " + tok[1]};
    if (!fields.emplace(f, v).second) throw Fault{"field " + f + " is given twice"};
  }
  auto need = [&](const char* f) -> const std::string& {
    auto it = fields.find(f);
    if (it == fields.end()) throw Fault{std::string("field ") + f + " is missing"};
    return it->second;
  };
  auto num = [&](const char* f, int64_t lo, int64_t hi) {
    const auto n = number(need(f), lo, hi);
    if (!n) throw Fault{std::string("field ") + f + "=" + need(f) + " is out of range"};
    return *n;
  };

  std::memset(rec.ab, 0, sizeof rec.ab);
  put32(rec, QRO_RECOFS_TIME, uint32_t(*time));
  rec.ab[QRO_RECOFS_MSG] = BYTE(msg);
  rec.ab[QRO_RECOFS_MSG + 1] = BYTE(msg >> 8);
  if (begin) {
    const std::string& given = need("focus");
    const FocusForm* form = nullptr;
    for (const FocusForm& f : kFocusForms)
      if (given == f.name) form = &f;
    if (!form) throw Fault{"field focus=" + given + " is not a form (letters or hashed)"};
    put32(rec, QRO_RECOFS_HWND, QRO_BEGIN_MARK(form->form));
  } else {
    put32(rec, QRO_RECOFS_HWND, uint32_t(num("hwnd", 0, 0xFFFFFFFFll)));
    // A move with the begin mark would read back as BEGIN.
    if (qroRecIsBegin(&rec)) throw Fault{"a move with window field " + need("hwnd") + " is written as BEGIN"};
  }
  put32(rec, QRO_RECOFS_X, uint32_t(int32_t(num("x", INT32_MIN, INT32_MAX))));
  put32(rec, QRO_RECOFS_Y, uint32_t(int32_t(num("y", INT32_MIN, INT32_MAX))));
  if (!key) {
    put32(rec, QRO_RECOFS_MP1, uint32_t(num("mp1", 0, 0xFFFFFFFFll)));
    put32(rec, QRO_RECOFS_MP2, uint32_t(num("mp2", 0, 0xFFFFFFFFll)));
    return;
  }
  const unsigned scan = unsigned(num("scan", 0, 0xFF));
  const std::string real = keyName(scan);
  if (name && *name != real)
    throw Fault{real.empty() ? format("scan code 0x%02X has no name, not \"%s\"", scan, name->c_str())
                             : format("key \"%s\" is not the name of scan code 0x%02X (\"%s\")",
                                      name->c_str(), scan, real.c_str())};
  if (!name && !real.empty())
    throw Fault{format("field key is missing: scan code 0x%02X is \"%s\"", scan, real.c_str())};
  const auto flags = flagsValue(need("flags"));
  if (!flags) throw Fault{"field flags=" + need("flags") + " is not a set of key flags"};
  const auto ch = charValue(need("char"));
  if (!ch) throw Fault{"field char=" + need("char") + " is out of range"};
  const uint32_t mp1 = uint32_t(*flags) | uint32_t(num("rep", 0, 0xFF)) << 16 | uint32_t(scan) << 24;
  const uint32_t mp2 = uint32_t(*ch) | uint32_t(num("vk", 0, 0xFFFF)) << 16;
  put32(rec, QRO_RECOFS_MP1, mp1);
  put32(rec, QRO_RECOFS_MP2, mp2);
}

void parseRaw(const std::vector<std::string>& tok, std::vector<unsigned char>& out) {
  if (tok.size() < 2 || tok.size() > QRO_RECSIZE) throw Fault{"a fragment holds 1 to 25 bytes"};
  for (size_t i = 1; i < tok.size(); ++i) {
    const std::string& t = tok[i];
    const auto b = t.size() == 2 ? number("0x" + t, 0, 0xFF) : std::nullopt;
    if (!b) throw Fault{"\"" + t + "\" is not a byte (two hexadecimal digits)"};
    out.push_back(BYTE(*b));
  }
}

// ---- Differences ----

// The shortest edit script between a and b (Myers), as a list of which
// lines of a are kept (true) or removed, and which of b are kept or added.
// Past `limit` differences it gives up and reports everything as changed.
void editScript(const std::vector<std::string>& a, const std::vector<std::string>& b,
                std::vector<bool>& keepA, std::vector<bool>& keepB) {
  keepA.assign(a.size(), false);
  keepB.assign(b.size(), false);
  // The common start and end are kept whatever the middle needs.
  size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) keepA[head] = keepB[head] = true, ++head;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    keepA[a.size() - 1 - tail] = keepB[b.size() - 1 - tail] = true, ++tail;
  const long n = long(a.size() - head - tail), m = long(b.size() - head - tail);
  auto A = [&](long i) -> const std::string& { return a[head + size_t(i)]; };
  auto B = [&](long i) -> const std::string& { return b[head + size_t(i)]; };
  const long max = n + m;
  const long limit = std::min<long>(max, 1000);
  std::vector<std::vector<long>> trace;
  std::vector<long> v(size_t(2 * limit + 2), 0);
  const long off = limit + 1;
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    for (long k = -d; k <= d; k += 2) {
      long x;
      if (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)]))
        x = v[size_t(off + k + 1)];
      else
        x = v[size_t(off + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && A(x) == B(y)) ++x, ++y;
      v[size_t(off + k)] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    // Only the diagonals this step reached: the trace grows as d squared.
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
  }
  if (found < 0) return;  // too different: everything goes and comes
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& trow = trace[size_t(d - 1)];  // diagonals -(d-1) to d-1
    auto pv = [&](long k) { return trow[size_t(k + d - 1)]; };
    const long k = x - y;
    long pk;
    if (k == -d || (k != d && pv(k - 1) < pv(k + 1)))
      pk = k + 1;
    else
      pk = k - 1;
    const long px = pv(pk), py = px - pk;
    while (x > px && y > py) --x, --y, keepA[head + size_t(x)] = keepB[head + size_t(y)] = true;
    x = px;
    y = py;
  }
  while (x > 0 && y > 0) --x, --y, keepA[head + size_t(x)] = keepB[head + size_t(y)] = true;
}

std::vector<std::string> recordLines(const unsigned char* p, size_t c) {
  const std::string text = qroRecText(p, c);
  std::vector<std::string> lines;
  size_t at = text.find('\n') + 1;  // past the header
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::string qroRecLine(const QROREC& rec) {
  const USHORT msg = USHORT(rec.ab[QRO_RECOFS_MSG] | rec.ab[QRO_RECOFS_MSG + 1] << 8);
  const uint32_t hwnd = get32(rec, QRO_RECOFS_HWND), mp1 = get32(rec, QRO_RECOFS_MP1),
                 mp2 = get32(rec, QRO_RECOFS_MP2), time = get32(rec, QRO_RECOFS_TIME);
  const int32_t x = int32_t(get32(rec, QRO_RECOFS_X)), y = int32_t(get32(rec, QRO_RECOFS_Y));
  const Kind* k = kindOf(msg);
  std::string s = format("%" PRIu32 " ", time);
  if (qroRecIsBegin(&rec)) {
    const char* form = "";
    for (const FocusForm& f : kFocusForms)
      if (f.form == qroRecFocusForm(&rec)) form = f.name;
    return s + format("%s focus=%s x=%" PRId32 " y=%" PRId32 " mp1=0x%08" PRIX32 " mp2=0x%08" PRIX32,
                      kBeginKind, form, x, y, mp1, mp2);
  }
  s += k ? k->name : format("0x%04X", msg);
  if (!k || !k->key)
    return s + format(" x=%" PRId32 " y=%" PRId32 " hwnd=0x%08" PRIX32 " mp1=0x%08" PRIX32
                      " mp2=0x%08" PRIX32,
                      x, y, hwnd, mp1, mp2);
  const unsigned scan = mp1 >> 24, rep = (mp1 >> 16) & 0xFF, ch = mp2 & 0xFFFF, vk = mp2 >> 16;
  const std::string name = keyName(scan);
  if (!name.empty()) s += " key=" + quoted(name);
  s += format(" scan=0x%02X rep=%u flags=", scan, rep) + flagsText(USHORT(mp1));
  s += printable(ch) ? format(" char='%c'", char(ch)) : format(" char=0x%04X", ch);
  s += format(" vk=0x%04X hwnd=0x%08" PRIX32 " x=%" PRId32 " y=%" PRId32, vk, hwnd, x, y);
  return s;
}

std::string qroRecText(const unsigned char* pb, size_t cb) {
  std::string text = QRO_RECTEXT_HEADER "\n";
  if (!pb) return text;
  size_t at = 0;
  for (; at + QRO_RECSIZE <= cb; at += QRO_RECSIZE) {
    QROREC rec;
    std::memcpy(rec.ab, pb + at, QRO_RECSIZE);
    text += qroRecLine(rec);
    text += '\n';
  }
  if (at < cb) {
    text += "RAW";
    for (; at < cb; ++at) text += format(" %02X", pb[at]);
    text += '\n';
  }
  return text;
}

bool qroRecParse(const std::string& text, std::vector<unsigned char>& out, unsigned long* pulLine,
                 std::string* pMessage) {
  out.clear();
  unsigned long line = 0;
  bool fragment = false;
  size_t at = 0;
  try {
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(at, end - at);
      at = end + 1;
      ++line;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.find('\0') != std::string::npos) throw Fault{"the line holds a NUL character"};
      std::string error;
      const std::vector<std::string> tok = split(l, error);
      if (!error.empty()) throw Fault{error};
      if (tok.empty() || tok[0][0] == '#') continue;
      if (fragment) throw Fault{"nothing may follow the fragment (RAW) line"};
      if (tok[0] == "RAW") {
        parseRaw(tok, out);
        fragment = true;
        continue;
      }
      QROREC rec;
      parseRecord(tok, rec);
      out.insert(out.end(), rec.ab, rec.ab + QRO_RECSIZE);
    }
  } catch (const Fault& f) {
    if (pulLine) *pulLine = line;
    if (pMessage) *pMessage = f.message;
    return false;
  }
  return true;
}

bool qroRecWriteWhole(const char* pszFile, const std::vector<unsigned char>& bytes) {
  if (!pszFile || !*pszFile) {
    errno = EINVAL;
    return false;
  }
  const std::string target = pszFile;
  const size_t slash = target.rfind('/');
  std::string temp =
      (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".qrorec-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file 0600; a recording gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && fsync(fd) == 0;
  const int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), pszFile) == 0) return true;
  const int err = ok ? errno : saved;
  unlink(temp.c_str());
  errno = err;
  return false;
}

std::string qroRecDiff(const std::string& nameA, const unsigned char* pa, size_t ca, const std::string& nameB,
                       const unsigned char* pb, size_t cb) {
  const std::vector<std::string> a = recordLines(pa, ca), b = recordLines(pb, cb);
  if (a == b) return {};
  std::vector<bool> keepA, keepB;
  editScript(a, b, keepA, keepB);
  std::string out = "--- " + nameA + "\n+++ " + nameB + "\n";
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && keepA[i] && keepB[j]) {
      ++i, ++j;
      continue;
    }
    const size_t i0 = i, j0 = j;
    while (i < a.size() && !keepA[i]) ++i;
    while (j < b.size() && !keepB[j]) ++j;
    out += format("@@ -%zu,%zu +%zu,%zu @@\n", i0, i - i0, j0, j - j0);
    for (size_t x = i0; x < i; ++x) out += "-" + a[x] + "\n";
    for (size_t y = j0; y < j; ++y) out += "+" + b[y] + "\n";
  }
  return out;
}

size_t qroRecChangedCount(const unsigned char* pa, size_t ca, const unsigned char* pb, size_t cb) {
  const std::vector<std::string> a = recordLines(pa, ca), b = recordLines(pb, cb);
  if (a == b) return 0;
  std::vector<bool> keepA, keepB;
  editScript(a, b, keepA, keepB);
  size_t changed = 0, i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && keepA[i] && keepB[j]) {
      ++i, ++j;
      continue;
    }
    const size_t i0 = i, j0 = j;
    while (i < a.size() && !keepA[i]) ++i;
    while (j < b.size() && !keepB[j]) ++j;
    changed += std::max(i - i0, j - j0);
  }
  return changed;
}
