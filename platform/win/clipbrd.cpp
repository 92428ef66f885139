// The clipboard: one per desktop, in a shared data block that every process
// of the desktop maps, guarded by a fast-safe RAM semaphore that the thread
// holding the clipboard open owns (so a holder that dies does not block it).
// Text also goes to, and comes from, the display's own clipboard where the
// backend has one; the backend's clip_* entries are the only way there.
//
// A segment handed over or handed out is read through the kernel layer's
// segment_base (dos_internal.h): its size bounds the text, and a selector
// that names no segment is refused rather than dereferenced.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "dos/dos_internal.h"
#include "pl_dos.h"
#include "pl_frame.h"
#include "pl_sys.h"

namespace pl::win {
namespace {

constexpr const char* kBlockName = "PLATFORM.clipboard";

struct Shared {
  DOSFSRSEM sem;
  ULONG has_text;  // CF_TEXT is on the clipboard
  ULONG length;    // bytes of text, without the NUL
  char text[CLIPBRD_TEXT_MAX + 1];
};

Shared* shared() {
  static Shared* block = [] {
    static Shared init{};
    init.sem.cb = sizeof(DOSFSRSEM);
    PVOID p = nullptr;
    return DosGetSharedData(kBlockName, sizeof(Shared), &init, &p) == 0 ? static_cast<Shared*>(p) : nullptr;
  }();
  return block;
}

// Per thread: whether it has the clipboard open, and the segment handed out
// by the last query.
struct Local {
  int open = 0;
  SEL query_sel = 0;
};
thread_local Local t_local;

void drop_query() {
  if (t_local.query_sel) DosFreeSeg(t_local.query_sel);
  t_local.query_sel = 0;
}

bool is_open() { return t_local.open > 0 && shared(); }

// The clipboard's text now: the display's when it has some, else ours.
// (A backend without a clipboard of its own answers -1: none.)
bool current_text(std::string& out) {
  std::vector<char> buf(CLIPBRD_TEXT_MAX + 1);
  int n = pl::backend::current().clip_get_text(buf.data(), int(buf.size()));
  if (n > 0) {
    out.assign(buf.data(), size_t(std::min(n, CLIPBRD_TEXT_MAX)));
    return true;
  }
  Shared* s = shared();
  if (!s || !s->has_text) return false;
  out.assign(s->text, std::min<ULONG>(s->length, CLIPBRD_TEXT_MAX));
  return true;
}

void store_text(const char* p, size_t max) {
  Shared* s = shared();
  size_t n = strnlen(p, std::min<size_t>(max, CLIPBRD_TEXT_MAX));
  std::memcpy(s->text, p, n);
  s->text[n] = 0;
  s->length = ULONG(n);
  s->has_text = 1;
  pl::backend::current().clip_set_text(s->text);
}

}  // namespace
}  // namespace pl::win

using namespace pl::win;

PL_EXTERN_C_BEGIN

PLAPI BOOL WinOpenClipbrd(HAB) {
  Shared* s = shared();
  if (!s) return FALSE;
  USHORT rc = DosFSRamSemRequest(&s->sem, CLIPBRD_OPEN_TIMEOUT);
  if (rc != 0 && rc != ERROR_SEM_OWNER_DIED) return FALSE;
  ++t_local.open;
  return TRUE;
}

PLAPI BOOL WinCloseClipbrd(HAB) {
  if (!is_open()) return FALSE;
  drop_query();
  --t_local.open;
  DosFSRamSemClear(&shared()->sem);
  return TRUE;
}

PLAPI BOOL WinEmptyClipbrd(HAB) {
  if (!is_open()) return FALSE;
  drop_query();
  Shared* s = shared();
  s->has_text = 0;
  s->length = 0;
  s->text[0] = 0;
  pl::backend::current().clip_set_text("");
  return TRUE;
}

PLAPI BOOL WinSetClipbrdData(HAB, ULONG ulData, USHORT fmt, USHORT fsFmtInfo) {
  if (!is_open() || fmt != CF_TEXT || !ulData) return FALSE;
  if (fsFmtInfo & CFI_SELECTOR) {
    size_t size = 0;
    auto* base = static_cast<const char*>(pl::dos::segment_base(SEL(ulData), &size));
    if (!base) return FALSE;
    drop_query();
    store_text(base, size);
    // The segment is the clipboard's now; its text lives on in the block.
    DosFreeSeg(SEL(ulData));
    return TRUE;
  }
  return FALSE;
}

PLAPI ULONG WinQueryClipbrdData(HAB, USHORT fmt) {
  if (!is_open() || fmt != CF_TEXT) return 0;
  std::string text;
  if (!current_text(text)) return 0;
  drop_query();
  SEL sel = 0;
  USHORT size = USHORT(std::min<size_t>(text.size() + 1, 65535));
  if (DosAllocSeg(text.size() + 1 >= 65536 ? 0 : size, &sel, SEG_GIVEABLE) != 0) return 0;
  size_t cap = 0;
  char* p = static_cast<char*>(pl::dos::segment_base(sel, &cap));
  size_t n = std::min(text.size(), cap ? cap - 1 : 0);
  std::memcpy(p, text.data(), n);
  p[n] = 0;
  t_local.query_sel = sel;
  return sel;
}

PLAPI BOOL WinQueryClipbrdFmtInfo(HAB, USHORT fmt, PUSHORT pfs) {
  if (fmt != CF_TEXT) return FALSE;
  std::string text;
  if (!current_text(text)) return FALSE;
  if (pfs) *pfs = CFI_SELECTOR;
  return TRUE;
}

PL_EXTERN_C_END
