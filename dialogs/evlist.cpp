// The recording editor's event list: lines from records, records from lines,
// and the splice of an insertion.
//
// Two things here go beyond a plain reading of the line rules, both so that
// saving never loses an event. A key record that is neither a typed
// character, nor a virtual key, nor the release of a typed character (Ctrl+C's
// C, for example) gets a key line of its own, where it would otherwise fall
// between lines and be dropped. And a release counts as part of a text line
// only when its key was typed into one, whose regenerated key-ups then stand
// for it; the release of any other key ends the text line and keeps its own
// record.
#include "evlist.h"
#include "klvutils.h"
#include "pl_keys.h"
#include "trace.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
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
      } else if (!in_text && !typed_up) {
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
    last().ulLast = ulBase + cRec;
    set_text(&last(), L);
  }
}

BOOL qroRewriteLines(const BYTE* pb, size_t cb, const EVLINE* pLines, size_t cLines,
                     std::vector<BYTE>* pOut) {
  if (!pOut || (!pb && cb) || (!pLines && cLines)) return FALSE;
  const ULONG cRec = ULONG(cb / QRO_RECSIZE);
  std::vector<BYTE> out;
  out.reserve(cb);
  ULONG D = 0;  // the time left out so far
  ULONG x = 0;  // the record after the last one copied
  bool read_any = false;
  ULONG last_time = 0;  // recorded time of the record read last
  auto rec = [&](ULONG i) { return pb + size_t(i) * QRO_RECSIZE; };
  for (size_t i = 0; i < cLines; ++i) {
    const ULONG f = pLines[i].ulFirst, l = pLines[i].ulLast;
    if (f >= cRec) return FALSE;
    BYTE r[QRO_RECSIZE];
    memcpy(r, rec(f), QRO_RECSIZE);
    const bool text = typed(r);
    if (!text && (l < f || l >= cRec)) return FALSE;
    // Records were left out before this line: their time goes too.
    if (i > 0 && f > x && read_any) D += time_of(r) - last_time;
    read_any = true;
    qroTrace("ER-Before - qmsg.time = 0x%08lx, ulTimeDecrement = 0x%08lx\n", (unsigned long)time_of(r),
             (unsigned long)D);
    put32(r + QRO_RECOFS_TIME, time_of(r) - D);
    qroTrace("ER-After  - qmsg.time = 0x%08lx, ulTimeDecrement = 0x%08lx\n", (unsigned long)time_of(r),
             (unsigned long)D);
    if (text) {
      // The line's characters become key-down and key-up pairs made from its
      // first record, all at its time, so the text replays without pauses.
      last_time = time_of(rec(f));
      const USHORT high = USHORT(char_of(r) & 0xFF00);
      for (const char* p = pLines[i].szLine; *p; ++p) {
        const BYTE ch = BYTE(*p);
        const BYTE scan = UTL_SCANCODEFROMCHAR(ch);
        const USHORT code = USHORT((ch >= 0x80 ? 0xFF00 : high) | ch);
        static constexpr USHORT kFlags[2] = {KC_CHAR | KC_SCANCODE, KC_LONEKEY | KC_KEYUP | KC_SCANCODE};
        for (USHORT fl : kFlags) {
          BYTE g[QRO_RECSIZE];
          memcpy(g, r, QRO_RECSIZE);
          put16(g + QRO_RECOFS_MP1, fl);
          g[QRO_RECOFS_REPEAT] = 1;
          g[QRO_RECOFS_SCAN] = scan;
          put16(g + QRO_RECOFS_MP2, code);
          out.insert(out.end(), g, g + QRO_RECSIZE);
        }
      }
    } else {
      for (ULONG k = f; k <= l; ++k) {
        BYTE g[QRO_RECSIZE];
        memcpy(g, rec(k), QRO_RECSIZE);
        put32(g + QRO_RECOFS_TIME, time_of(g) - D);
        out.insert(out.end(), g, g + QRO_RECSIZE);
      }
      x = l + 1;
      if (x < cRec) last_time = time_of(rec(x));
    }
  }
  // Not a record, but not ours to drop either.
  out.insert(out.end(), pb + size_t(cRec) * QRO_RECSIZE, pb + cb);
  pOut->swap(out);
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
