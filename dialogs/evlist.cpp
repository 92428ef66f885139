// The recording editor's event list: lines from records, records from lines,
// and the splice of an insertion.
//
// Saving writes back what the tester changed and nothing else: every line
// keeps the range of the records it was built from, and a line that was not
// changed is written as those records, byte for byte (times, flags, window
// fields, positions). The older rule rebuilt every text line from its
// characters (one time stamp for all, fixed key-up flags, the key-down's
// window field on the key-ups) and moved every record after a deleted one
// earlier by the deleted time; that rewrote records nobody had touched, so
// a replay changed where the tester changed nothing. Now a deleted line
// leaves its time in the recording as a pause, and only new records (added
// characters, an insertion) are given times, from their neighbours.
//
// Two things here go beyond a plain reading of the line rules, both so that
// saving never loses an event. A key record that is neither a typed
// character, nor a virtual key, nor the release of a typed character (Ctrl+C's
// C, for example) gets a key line of its own, where it would otherwise fall
// between lines and be dropped. And a release counts as part of a text line
// only when its key was typed into one; the release of any other key ends
// the text line and keeps a line of its own, and the release of a typed key
// that carries neither KC_CHAR nor KC_LONEKEY ends its text line as that
// line's last record.
#include "evlist.h"
#include "klvutils.h"
#include "pl_keys.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>

namespace {

constexpr size_t kTextMax = QRO_CCHLINE - 1;

USHORT get16(const BYTE* p) { return USHORT(p[0] | (p[1] << 8)); }
ULONG get32(const BYTE* p) {
  return ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
}
void put16(BYTE* p, USHORT v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
void put32(BYTE* p, ULONG v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

USHORT msg_of(const BYTE* r) { return get16(r + QRO_RECOFS_MSG); }
USHORT flags_of(const BYTE* r) { return get16(r + QRO_RECOFS_MP1); }
BYTE scan_of(const BYTE* r) { return r[QRO_RECOFS_SCAN]; }
USHORT char_of(const BYTE* r) { return get16(r + QRO_RECOFS_MP2); }
USHORT vkey_of(const BYTE* r) { return get16(r + QRO_RECOFS_MP2 + 2); }
ULONG time_of(const BYTE* r) { return get32(r + QRO_RECOFS_TIME); }

bool is_key(const BYTE* r) { return msg_of(r) == WM_CHAR || msg_of(r) == WM_VIOCHAR; }

bool typed(const BYTE* r) {
  USHORT fl = flags_of(r);
  return is_key(r) && !(fl & KC_KEYUP) && (fl & KC_CHAR) && !(fl & KC_VIRTUALKEY) && (char_of(r) & 0xFF) != 0;
}

// The lines of the pointer buttons, by message.
struct ButtonLine {
  USHORT msg;
  const char* line;
};
constexpr ButtonLine kButtons[] = {
    {WM_BUTTON1DOWN, "MB1       DOWN"}, {WM_BUTTON1UP, "MB1       UP"},
    {WM_BUTTON2DOWN, "MB2       DOWN"}, {WM_BUTTON2UP, "MB2       UP"},
    {WM_BUTTON3DOWN, "MB3       DOWN"}, {WM_BUTTON3UP, "MB3       UP"},
};

const char* button_line(USHORT msg) {
  for (const ButtonLine& b : kButtons)
    if (b.msg == msg) return b.line;
  return nullptr;
}

std::string updown(const char* name9, USHORT fl) {
  return std::string(name9) + ((fl & KC_KEYUP) ? " UP" : " DOWN");
}

// A key without a virtual key that is no typed character: its character, or
// its scan code, in the 9-character field of the key lines.
std::string key_line(const BYTE* r) {
  char name[16];
  unsigned ch = char_of(r) & 0xFF;
  if (ch > 0x20 && ch < 0x7F)
    snprintf(name, sizeof name, "%-9c", int(ch));
  else
    snprintf(name, sizeof name, "SC%02X     ", unsigned(scan_of(r)));
  return updown(name, flags_of(r));
}

void set_text(EVLINE* l, const std::string& s) {
  size_t n = s.size() < kTextMax ? s.size() : kTextMax;
  memcpy(l->szLine, s.data(), n);
  l->szLine[n] = 0;
}

EVLINE make_line(const std::string& s, ULONG first, ULONG last) {
  EVLINE l;
  set_text(&l, s);
  l.ulFirst = first;
  l.ulLast = last;
  return l;
}

}  // namespace

MPARAM qroRangeHandle(ULONG ulFirst, ULONG ulLast) {
  return MPARAM(uint64_t(ulFirst) | (uint64_t(ulLast) << 32));
}
ULONG qroRangeFirst(MPARAM mp) { return ULONG(uint64_t(mp) & 0xFFFFFFFFu); }
ULONG qroRangeLast(MPARAM mp) { return ULONG(uint64_t(mp) >> 32); }

BOOL qroIsTypedChar(const QROREC* prec) { return prec && typed(prec->ab) ? TRUE : FALSE; }

BOOL qroHasBeginRecord(const BYTE* pb, size_t cb) {
  if (!pb || cb < QRO_RECSIZE) return FALSE;
  QROREC r;
  memcpy(r.ab, pb, QRO_RECSIZE);
  return qroRecIsBegin(&r);
}

ULONG qroDropBeginRecord(std::vector<BYTE>* pRec) {
  if (!pRec || !qroHasBeginRecord(pRec->data(), pRec->size())) return 0;
  pRec->erase(pRec->begin(), pRec->begin() + QRO_RECSIZE);
  return 1;
}

void qroBuildEventLines(const BYTE* pb, ULONG cRec, ULONG ulBase, std::vector<EVLINE>* pLines) {
  if (!pLines || (!pb && cRec)) return;
  std::string L;
  size_t c = 0;            // characters of the open text line
  bool have_last = false;  // an item was made in this build
  bool pending[256] = {};  // keys typed into a text line and not yet released
  BYTE prev[QRO_RECSIZE] = {};
  ULONG from = 0;
  // The begin record is a line of its own, never part of the moves after it.
  if (ulBase == 0 && cRec > 0 && qroHasBeginRecord(pb, QRO_RECSIZE)) {
    pLines->push_back(make_line(QRO_BEGINLINE, 0, 0));
    from = 1;
  }
  auto last = [&]() -> EVLINE& { return pLines->back(); };
  auto close_text = [&](ULONG end) {
    if (c > 0 && !L.empty() && have_last) {
      last().ulLast = end;
      set_text(&last(), L);
    }
    L.clear();
    c = 0;
  };
  for (ULONG i = from; i < cRec; ++i) {
    const BYTE* r = pb + size_t(i) * QRO_RECSIZE;
    const ULONG n = ulBase + i;
    const USHORT msg = msg_of(r), fl = flags_of(r);
    const bool key = is_key(r), up = key && (fl & KC_KEYUP), vk = key && (fl & KC_VIRTUALKEY);
    const bool typed_up = up && pending[scan_of(r)];
    const bool is_typed = typed(r);
    // A record that belongs to an open text line: a typed character, or the
    // release of a typed key.
    const bool in_text = is_typed || (up && !vk && (fl & (KC_CHAR | KC_LONEKEY)) && typed_up);
    // The release of a typed key without either flag ends the open text
    // line, as its last record.
    if (up && !vk && typed_up && !in_text && c > 0) {
      close_text(n);
      pending[scan_of(r)] = false;
      memcpy(prev, r, QRO_RECSIZE);
      continue;
    }
    if (!in_text) close_text(n - 1);
    if (is_typed && c == kTextMax) close_text(n - 1);  // a text line holds 255 characters
    if (msg == WM_MOUSEMOVE) {
      if (msg_of(prev) == WM_MOUSEMOVE && have_last) {
        last().ulLast = n;
        L.clear();
      } else {
        L = "MM";
      }
    } else if (const char* b = button_line(msg)) {
      L = b;
    } else if (key) {
      if (is_typed) {
        if (c == 0) L.clear();
        L.push_back(char(char_of(r) & 0xFF));
        ++c;
        pending[scan_of(r)] = true;
        if (c == 1) {
          pLines->push_back(make_line(L, n, 0));
          have_last = true;
        }
      }
      if (vk) {
        char name[UTL_CCHVIRTUALKEY + 6] = {};
        UTL_VIRTUALKEY(vkey_of(r), name);
        L = updown(name, fl);
      } else if (!in_text) {
        L = key_line(r);
      }
      if (up) pending[scan_of(r)] = false;
    } else if (msg == WM_JOURNALNOTIFY) {
      char s[32];
      snprintf(s, sizeof s, "JN%ld", long(LONG(get32(r + QRO_RECOFS_MP1))));
      L = s;
    } else {
      char s[64];
      snprintf(s, sizeof s, "m%x, mp1%lx, mp2%lx", unsigned(msg), (unsigned long)get32(r + QRO_RECOFS_MP1),
               (unsigned long)get32(r + QRO_RECOFS_MP2));
      L = s;
    }
    if (c == 0 && !L.empty()) {
      pLines->push_back(make_line(L, n, n));
      have_last = true;
    }
    memcpy(prev, r, QRO_RECSIZE);
  }
  if (c > 0 && !L.empty() && have_last) {
    last().ulLast = ulBase + cRec - 1;
    set_text(&last(), L);
  }
}

std::string qroTypedText(const BYTE* pb, ULONG cRec, ULONG ulFirst, ULONG ulLast) {
  std::string s;
  for (ULONG k = ulFirst; pb && k <= ulLast && k < cRec; ++k) {
    const BYTE* r = pb + size_t(k) * QRO_RECSIZE;
    if (typed(r)) s.push_back(char(char_of(r) & 0xFF));
  }
  return s;
}

void qroSpreadNewTimes(BYTE* pb, ULONG cRec, ULONG ulFirst, ULONG cNew) {
  if (!pb || cNew == 0 || ulFirst > cRec || cNew > cRec - ulFirst) return;
  auto at = [&](ULONG i) { return pb + size_t(i) * QRO_RECSIZE; };
  const bool before = ulFirst > 0, after = ulFirst + cNew < cRec;
  if (!before && !after) return;
  const ULONG own0 = time_of(at(ulFirst)), ownLast = time_of(at(ulFirst + cNew - 1));
  if (before && after) {
    const ULONG P = time_of(at(ulFirst - 1)), N = time_of(at(ulFirst + cNew));
    const ULONG gap = LONG(N - P) > 0 ? N - P : 0;
    for (ULONG j = 1; j <= cNew; ++j)
      put32(at(ulFirst + j - 1) + QRO_RECOFS_TIME, P + ULONG(uint64_t(gap) * j / (uint64_t(cNew) + 1)));
  } else if (before) {
    const ULONG P = time_of(at(ulFirst - 1));
    for (ULONG j = 0; j < cNew; ++j) {
      BYTE* r = at(ulFirst + j);
      put32(r + QRO_RECOFS_TIME, P + (time_of(r) - own0));
    }
  } else {
    const ULONG N = time_of(at(ulFirst + cNew));
    for (ULONG j = 0; j < cNew; ++j) {
      BYTE* r = at(ulFirst + j);
      put32(r + QRO_RECOFS_TIME, N - (ownLast - time_of(r)));
    }
  }
}

namespace {

// What Ok writes, record by record, with the records that are new there
// (their times are given at the end).
struct Output {
  std::vector<BYTE> bytes;
  std::vector<bool> fresh;
  void put(const BYTE* r, bool isNew) {
    bytes.insert(bytes.end(), r, r + QRO_RECSIZE);
    fresh.push_back(isNew);
  }
};

// A key record made to type ch instead: its scan code and character, the
// character's high byte kept (0xFF for a character of 0x80 or above); a
// release that carries no character keeps none.
void retype_key(BYTE* r, BYTE ch) {
  r[QRO_RECOFS_SCAN] = UTL_SCANCODEFROMCHAR(ch);
  const USHORT old = char_of(r);
  if ((flags_of(r) & KC_KEYUP) && (old & 0xFF) == 0) return;
  put16(r + QRO_RECOFS_MP2, USHORT((ch >= 0x80 ? 0xFF00 : (old & 0xFF00)) | ch));
}

constexpr ULONG kNone = 0xFFFFFFFFu;

// The records of a text line (f to l) whose text was changed to `text`. The
// old and the new characters are lined up by the fewest changes (kept,
// replaced, left out, added), so only the changed characters' records
// change.
void rewrite_text(const BYTE* pb, ULONG f, ULONG l, const char* text, Output* o) {
  auto rec = [&](ULONG k) { return pb + size_t(k) * QRO_RECSIZE; };
  // The typed characters and the release that ends each: the first later
  // key-up of its scan code releases every press of that key before it.
  std::vector<ULONG> down;                                       // record numbers of the typed characters
  std::vector<ULONG> upOf;                                       // each one's release, or kNone
  std::vector<std::vector<size_t>> released(size_t(l - f + 1));  // by record: the characters it releases
  std::vector<size_t> open[256];
  for (ULONG k = f; k <= l; ++k) {
    const BYTE* r = rec(k);
    if (typed(r)) {
      open[scan_of(r)].push_back(down.size());
      down.push_back(k);
      upOf.push_back(kNone);
    } else if (is_key(r) && (flags_of(r) & KC_KEYUP) && !(flags_of(r) & KC_VIRTUALKEY)) {
      std::vector<size_t>& o2 = open[scan_of(r)];
      for (size_t i : o2) upOf[i] = k;
      released[k - f].swap(o2);
    }
  }
  const size_t m = down.size(), n = strlen(text);
  std::vector<BYTE> oldc(m);
  for (size_t i = 0; i < m; ++i) oldc[i] = BYTE(char_of(rec(down[i])) & 0xFF);
  // Edit distance, then its path back: what becomes of each old character
  // (-1: left out) and which new ones come before it (before m: at the end).
  std::vector<std::vector<USHORT>> d(m + 1, std::vector<USHORT>(n + 1));
  for (size_t i = 0; i <= m; ++i) d[i][0] = USHORT(i);
  for (size_t j = 0; j <= n; ++j) d[0][j] = USHORT(j);
  for (size_t i = 1; i <= m; ++i)
    for (size_t j = 1; j <= n; ++j) {
      const USHORT sub = USHORT(d[i - 1][j - 1] + (oldc[i - 1] == BYTE(text[j - 1]) ? 0 : 1));
      d[i][j] = std::min<USHORT>(sub, USHORT(std::min(d[i - 1][j], d[i][j - 1]) + 1));
    }
  std::vector<int> becomes(m, -1);
  std::vector<std::string> added(m + 1);
  for (size_t i = m, j = n; i > 0 || j > 0;) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (oldc[i - 1] == BYTE(text[j - 1]) ? 0 : 1)) {
      becomes[--i] = BYTE(text[--j]);
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      --i;
    } else {
      added[i].insert(added[i].begin(), text[--j]);
    }
  }
  // An added character is typed as its neighbour was (the character before
  // it, else the one after): a key-down and its release made from theirs.
  auto add = [&](const std::string& chars, size_t like) {
    for (char ch : chars) {
      BYTE g[QRO_RECSIZE];
      memcpy(g, rec(down[like]), QRO_RECSIZE);
      put16(g + QRO_RECOFS_MP1, USHORT(flags_of(g) & ~KC_PREVDOWN));
      g[QRO_RECOFS_REPEAT] = 1;
      retype_key(g, BYTE(ch));
      o->put(g, true);
      if (upOf[like] != kNone) {
        memcpy(g, rec(upOf[like]), QRO_RECSIZE);
      } else {
        put16(g + QRO_RECOFS_MP1, KC_LONEKEY | KC_KEYUP | KC_SCANCODE);
      }
      g[QRO_RECOFS_REPEAT] = 1;
      retype_key(g, BYTE(ch));
      o->put(g, true);
    }
  };
  size_t i = 0;
  for (ULONG k = f; k <= l; ++k) {
    BYTE r[QRO_RECSIZE];
    memcpy(r, rec(k), QRO_RECSIZE);
    if (i < m && down[i] == k) {
      add(added[i], i > 0 ? i - 1 : 0);
      if (becomes[i] >= 0) {
        if (becomes[i] != oldc[i]) retype_key(r, BYTE(becomes[i]));
        o->put(r, false);
      }
      ++i;
      continue;
    }
    const std::vector<size_t>& rel = released[k - f];
    if (!rel.empty()) {
      // A release follows the last of its presses that stays.
      const size_t* last = nullptr;
      for (const size_t& x : rel)
        if (becomes[x] >= 0) last = &x;
      if (!last) continue;
      if (becomes[*last] != oldc[*last]) retype_key(r, BYTE(becomes[*last]));
    }
    o->put(r, false);
  }
  if (m > 0) add(added[m], m - 1);
}

}  // namespace

BOOL qroRewriteLines(const BYTE* pb, size_t cb, const EVLINE* pLines, size_t cLines,
                     std::vector<BYTE>* pOut) {
  if (!pOut || (!pb && cb) || (!pLines && cLines)) return FALSE;
  const ULONG cRec = ULONG(cb / QRO_RECSIZE);
  Output o;
  o.bytes.reserve(cb);
  for (size_t i = 0; i < cLines; ++i) {
    const ULONG f = pLines[i].ulFirst, l = pLines[i].ulLast;
    if (f >= cRec || l < f || l >= cRec) return FALSE;
    const BYTE* first = pb + size_t(f) * QRO_RECSIZE;
    if (typed(first) && qroTypedText(pb, cRec, f, l) != pLines[i].szLine) {
      rewrite_text(pb, f, l, pLines[i].szLine, &o);
      continue;
    }
    for (ULONG k = f; k <= l; ++k) o.put(pb + size_t(k) * QRO_RECSIZE, false);
  }
  const ULONG cOut = ULONG(o.fresh.size());
  for (ULONG k = 0; k < cOut;) {
    ULONG e = k;
    while (e < cOut && o.fresh[e]) ++e;
    if (e > k) {
      qroSpreadNewTimes(o.bytes.data(), cOut, k, e - k);
      k = e;
    } else {
      ++k;
    }
  }
  // Not a record, but not ours to drop either.
  o.bytes.insert(o.bytes.end(), pb + size_t(cRec) * QRO_RECSIZE, pb + cb);
  pOut->swap(o.bytes);
  return TRUE;
}

ULONG qroSpliceRecords(const BYTE* pb, size_t cb, ULONG ulSplit, const BYTE* pbIns, size_t cbIns,
                       std::vector<BYTE>* pOut) {
  if (!pOut) return 0;
  const size_t whole = cb / QRO_RECSIZE * QRO_RECSIZE;
  const size_t at = size_t(ulSplit) * QRO_RECSIZE < whole ? size_t(ulSplit) * QRO_RECSIZE : whole;
  const ULONG k = pbIns ? ULONG(cbIns / QRO_RECSIZE) : 0;
  std::vector<BYTE> out;
  out.reserve(cb + size_t(k) * QRO_RECSIZE);
  if (pb) out.insert(out.end(), pb, pb + at);
  if (k) out.insert(out.end(), pbIns, pbIns + size_t(k) * QRO_RECSIZE);
  if (pb) out.insert(out.end(), pb + at, pb + cb);
  pOut->swap(out);
  return k;
}

BOOL qroReadFileBytes(PCSZ pszFile, std::vector<BYTE>* pOut) {
  if (!pszFile || !pOut) {
    errno = EINVAL;
    return FALSE;
  }
  int fd = open(pszFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno ? errno : EISDIR;
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : e;
    return FALSE;
  }
  std::vector<BYTE> buf(size_t(st.st_size));
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  int e = errno;
  close(fd);
  // A file that changed its length while it was read is not trusted.
  if (got != buf.size()) {
    errno = e ? e : EIO;
    return FALSE;
  }
  pOut->swap(buf);
  return TRUE;
}
