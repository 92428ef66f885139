// Atom tables: the system table of the desktop (in the shared region) and
// private tables of a process. Both keep the same entry layout, so one set
// of routines serves them.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop.h"
#include "pl_sys.h"

namespace pl::sys {
namespace {

// The system table's handle; private tables are numbered from
// kFirstPrivateTable up.
constexpr HATOMTBL kSystemAtomTable = 1;
constexpr HATOMTBL kFirstPrivateTable = 0x100;

uint32_t hash_of(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= uint8_t(s[i]);
    h *= 16777619u;
  }
  return h;
}

// One table's entries, wherever they live.
struct Entries {
  Atom* e;
  int n;

  Atom* of(ATOM a) const {
    if (a < kFirstAtom || a >= kFirstAtom + n) return nullptr;
    Atom* x = &e[a - kFirstAtom];
    return x->count ? x : nullptr;
  }
  int find(const char* s, size_t len, uint32_t h) const {
    for (int i = 0; i < n; ++i)
      if (e[i].count && e[i].hash == h && e[i].len == len && std::memcmp(e[i].text, s, len) == 0) return i;
    return -1;
  }

  ATOM add(const char* s) {
    size_t len = s ? std::strlen(s) : 0;
    if (len == 0 || len > size_t(kAtomTextMax)) return 0;
    uint32_t h = hash_of(s, len);
    int i = find(s, len, h);
    if (i >= 0) {
      if (e[i].count == UINT32_MAX) return 0;
      ++e[i].count;
      return ATOM(kFirstAtom + i);
    }
    for (i = 0; i < n; ++i) {
      if (e[i].count) continue;
      // The payload first: a writer that dies here leaves a free entry.
      std::memcpy(e[i].text, s, len);
      e[i].text[len] = 0;
      e[i].len = uint16_t(len);
      e[i].hash = h;
      e[i].count = 1;
      return ATOM(kFirstAtom + i);
    }
    return 0;
  }
  ATOM lookup(const char* s) const {
    size_t len = s ? std::strlen(s) : 0;
    if (len == 0 || len > size_t(kAtomTextMax)) return 0;
    int i = find(s, len, hash_of(s, len));
    return i < 0 ? 0 : ATOM(kFirstAtom + i);
  }
  ATOM remove(ATOM a) {
    Atom* x = of(a);
    if (!x) return a;
    --x->count;
    return 0;
  }
};

// Private tables of this process.
struct PrivateTable {
  std::vector<Atom> atoms = std::vector<Atom>(kMaxAtoms);
};
std::mutex g_private_m;
std::map<HATOMTBL, std::unique_ptr<PrivateTable>> g_private;
HATOMTBL g_next_private = kFirstPrivateTable;

// Runs `f` on the entries of table `t` with that table's lock held;
// `fail` when the table does not exist.
template <typename F, typename R>
R with_table(HATOMTBL t, R fail, F f) {
  if (t == kSystemAtomTable) {
    Locked d;
    if (!d) return fail;
    Entries e{d->atoms, kMaxAtoms};
    return f(e);
  }
  std::lock_guard<std::mutex> g(g_private_m);
  auto it = g_private.find(t);
  if (it == g_private.end()) return fail;
  Entries e{it->second->atoms.data(), kMaxAtoms};
  return f(e);
}

}  // namespace
}  // namespace pl::sys

using namespace pl::sys;

PL_EXTERN_C_BEGIN

PLAPI HATOMTBL WinQuerySystemAtomTable(void) {
  Locked d;
  return d ? kSystemAtomTable : NULLHANDLE;
}

PLAPI HATOMTBL WinCreateAtomTable(USHORT, USHORT) {
  std::lock_guard<std::mutex> g(g_private_m);
  if (g_next_private == 0) return NULLHANDLE;  // every handle used once
  HATOMTBL t = g_next_private++;
  g_private[t] = std::make_unique<PrivateTable>();
  return t;
}

PLAPI HATOMTBL WinDestroyAtomTable(HATOMTBL t) {
  std::lock_guard<std::mutex> g(g_private_m);
  return g_private.erase(t) ? NULLHANDLE : t;
}

PLAPI ATOM WinAddAtom(HATOMTBL t, PCSZ name) {
  return with_table(t, ATOM(0), [&](Entries& e) { return e.add(name); });
}

PLAPI ATOM WinFindAtom(HATOMTBL t, PCSZ name) {
  return with_table(t, ATOM(0), [&](Entries& e) { return e.lookup(name); });
}

PLAPI ATOM WinDeleteAtom(HATOMTBL t, ATOM a) {
  return with_table(t, a, [&](Entries& e) { return e.remove(a); });
}

PLAPI USHORT WinQueryAtomUsage(HATOMTBL t, ATOM a) {
  return with_table(t, USHORT(0), [&](Entries& e) {
    Atom* x = e.of(a);
    return USHORT(!x ? 0 : x->count > 0xFFFF ? 0xFFFF : x->count);
  });
}

PLAPI USHORT WinQueryAtomLength(HATOMTBL t, ATOM a) {
  return with_table(t, USHORT(0), [&](Entries& e) {
    Atom* x = e.of(a);
    return USHORT(x ? x->len : 0);
  });
}

PLAPI USHORT WinQueryAtomName(HATOMTBL t, ATOM a, PSZ buf, USHORT cch) {
  if (!buf || cch == 0) return 0;
  buf[0] = 0;
  return with_table(t, USHORT(0), [&](Entries& e) {
    Atom* x = e.of(a);
    if (!x) return USHORT(0);
    USHORT len = x->len > kAtomTextMax ? USHORT(kAtomTextMax) : x->len;  // the region is everybody's
    USHORT n = len < cch ? len : USHORT(cch - 1);
    std::memcpy(buf, x->text, n);
    buf[n] = 0;
    return n;
  });
}

PL_EXTERN_C_END
