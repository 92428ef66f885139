// The name index of a list window: for each item text, the first item that
// has it and how many do, kept up to date from inside the list box's own
// procedure so that no change of the items can pass it by.
//
// It is built at the first lookup in one pass over the items (a product
// level's loading pays nothing for it), and from then on follows: an append
// is one entry more; a change in the middle moves the first items behind it
// by one (a pass over the entries, no item read); only when the first item
// of a text that other items also have goes is the list searched for the
// next one. Should the index ever disagree with the list, or a change fail
// for want of memory, it is built again at the next lookup.
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "index.h"
#include "klvutils.h"
#include "platform.h"

namespace {

// A text's first item and its number of items.
struct NAMEENTRY {
  SHORT sFirst;
  SHORT cItems;
};

// Texts looked up as they are, without a copy.
struct NAMEHASH {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NAMEMAP = std::unordered_map<std::string, NAMEENTRY, NAMEHASH, std::equal_to<>>;

struct NAMEINDEX {
  PFNWP pfnList;  // the list box's procedure under the index's
  SHORT cItems;   // the items of the list the entries count
  BOOL fStale;    // built again at the next lookup
  ULONG cBuilds;  // times built
  NAMEMAP names;
};

// Keyed by the list box; an entry goes with its window. Never destroyed: a
// window can outlive the program's statics.
std::unordered_map<HWND, NAMEINDEX>& g_indexes = *new std::unordered_map<HWND, NAMEINDEX>;

// An item's text as the list box keeps it: texts longer than LIST_MAXTEXT
// are cut there.
std::string_view kept_text(PCSZ psz) { return std::string_view(psz, strnlen(psz, LIST_MAXTEXT)); }

std::string item_text(HWND hwndList, SHORT sIndex) {
  CHAR sz[LIST_MAXTEXT + 1];
  sz[0] = '\0';
  LST_FINDTEXT(hwndList, sIndex, sizeof sz, sz);
  return sz;
}

BOOL has_text(HWND hwndList, SHORT sIndex, std::string_view text) {
  CHAR sz[LIST_MAXTEXT + 1];
  sz[0] = '\0';
  LST_FINDTEXT(hwndList, sIndex, sizeof sz, sz);
  return text == sz;
}

void build_index(HWND hwndList, NAMEINDEX& ix) {
  ix.names.clear();
  ix.fStale = TRUE;
  SHORT n = LST_SIZE(hwndList);
  ix.names.reserve(size_t(n));
  for (SHORT i = 0; i < n; ++i) {
    NAMEENTRY& e = ix.names.try_emplace(item_text(hwndList, i), NAMEENTRY{i, 0}).first->second;
    ++e.cItems;
  }
  ix.cItems = n;
  ix.fStale = FALSE;
  ++ix.cBuilds;
}

// Every first item at or behind sFrom moves by sBy.
void shift_items(NAMEINDEX& ix, SHORT sFrom, SHORT sBy) {
  for (auto& [text, e] : ix.names)
    if (e.sFirst >= sFrom) e.sFirst = SHORT(e.sFirst + sBy);
}

// Item sIndex has the text now. Mostly a new text (a case's name), so it is
// put in straight away rather than looked for first.
void take_item(NAMEINDEX& ix, std::string_view text, SHORT sIndex) {
  auto it = ix.names.emplace(std::string(text), NAMEENTRY{sIndex, 0}).first;
  if (sIndex < it->second.sFirst) it->second.sFirst = sIndex;
  ++it->second.cItems;
}

// Item sIndex had the text and the list has already changed: a text that
// other items have too takes its next item from the list.
void drop_item(HWND hwndList, NAMEINDEX& ix, const std::string& text, SHORT sIndex) {
  auto it = ix.names.find(text);
  if (it == ix.names.end()) {
    ix.fStale = TRUE;
    return;
  }
  if (--it->second.cItems <= 0) {
    ix.names.erase(it);
  } else if (it->second.sFirst == sIndex) {
    // No item before sIndex has the text, so the first found is the next.
    it->second.sFirst = LST_FIND(hwndList, LIT_FIRST, (PSZ)text.c_str());
    if (it->second.sFirst < 0) ix.fStale = TRUE;
  }
}

MRESULT index_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// The entry of a list box that has an index, or null.
NAMEINDEX* index_of(HWND hwndList) {
  auto it = g_indexes.find(hwndList);
  return it == g_indexes.end() ? nullptr : &it->second;
}

// The change a message made, taken into the index. The list box has carried
// it out (mr is its answer); pOld is the text the item had before, null when
// the index could not read it.
void follow_change(HWND hwnd, NAMEINDEX& ix, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT mr,
                   const std::string* pOld) {
  if (msg == LM_DELETEALL) {
    ix.names.clear();
    ix.cItems = 0;
    ix.fStale = FALSE;
    return;
  }
  SHORT sIndex = SHORT(SHORT1FROMMP(mp1));
  try {
    switch (msg) {
      case LM_INSERTITEM: {
        SHORT sAt = SHORT(SHORT1FROMMR(mr));
        if (sAt < 0) return;
        if (sAt < ix.cItems) shift_items(ix, sAt, 1);
        take_item(ix, kept_text(static_cast<PCSZ>(PVOIDFROMMP(mp2))), sAt);
        ++ix.cItems;
        return;
      }
      case LM_DELETEITEM:
        if (SHORT(SHORT1FROMMR(mr)) == LIT_ERROR) return;
        if (!pOld) break;
        shift_items(ix, SHORT(sIndex + 1), -1);
        --ix.cItems;
        drop_item(hwnd, ix, *pOld, sIndex);
        return;
      case LM_SETITEMTEXT:
        if (!mr) return;
        if (!pOld) break;
        drop_item(hwnd, ix, *pOld, sIndex);
        take_item(ix, kept_text(static_cast<PCSZ>(PVOIDFROMMP(mp2))), sIndex);
        return;
      default:
        return;
    }
  } catch (const std::bad_alloc&) {
  }
  // A change the index cannot follow: built again when it is needed.
  ix.fStale = TRUE;
}

BOOL changes_items(USHORT msg) {
  return msg == LM_INSERTITEM || msg == LM_DELETEITEM || msg == LM_SETITEMTEXT || msg == LM_DELETEALL;
}

MRESULT index_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  NAMEINDEX* ix = index_of(hwnd);
  if (!ix) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  PFNWP pfn = ix->pfnList;
  if (msg == WM_DESTROY) {
    g_indexes.erase(hwnd);
    return pfn(hwnd, msg, mp1, mp2);
  }
  // An index that is to be built anyway has nothing to follow (a product
  // level being loaded, say); emptied, it is known again.
  if (!changes_items(msg) || (ix->fStale && msg != LM_DELETEALL)) return pfn(hwnd, msg, mp1, mp2);
  // The item's text before a delete or a change of text, while it is there.
  SHORT sIndex = SHORT(SHORT1FROMMP(mp1));
  std::string old;
  BOOL fOld = FALSE;
  if ((msg == LM_DELETEITEM || msg == LM_SETITEMTEXT) && sIndex >= 0 && sIndex < ix->cItems) {
    try {
      old = item_text(hwnd, sIndex);
      fOld = TRUE;
    } catch (const std::bad_alloc&) {
    }
  }
  ULONG cBuilds = ix->cBuilds;
  MRESULT mr = pfn(hwnd, msg, mp1, mp2);
  // Found again, as the list box may have called out; an index built
  // meanwhile has read the change already.
  ix = index_of(hwnd);
  if (ix && ix->cBuilds == cBuilds) follow_change(hwnd, *ix, msg, mp1, mp2, mr, fOld ? &old : nullptr);
  return mr;
}

}  // namespace

BOOL qroIndexList(HWND hwndList) {
  if (!hwndList || !WinIsWindow(0, hwndList)) return FALSE;
  if (index_of(hwndList)) return TRUE;
  NAMEINDEX* ix = nullptr;
  try {
    ix = &g_indexes[hwndList];
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // Built at the first lookup, so that a product level's loading pays
  // nothing for it.
  ix->cItems = 0;
  ix->fStale = TRUE;
  ix->cBuilds = 0;
  ix->pfnList = WinSubclassWindow(hwndList, index_proc);
  if (!ix->pfnList) {
    g_indexes.erase(hwndList);
    return FALSE;
  }
  return TRUE;
}

BOOL qroHasIndex(HWND hwndList) { return index_of(hwndList) != nullptr; }

SHORT qroFindName(HWND hwndList, PCSZ pszName) {
  NAMEINDEX* ix = pszName ? index_of(hwndList) : nullptr;
  if (!ix) return LST_FIND(hwndList, LIT_FIRST, (PSZ)pszName);
  std::string_view name(pszName);
  try {
    if (ix->fStale || LST_SIZE(hwndList) != ix->cItems) build_index(hwndList, *ix);
    auto it = ix->names.find(name);
    SHORT sFound = it == ix->names.end() ? SHORT(LIT_NONE) : it->second.sFirst;
    if (sFound >= 0 && !has_text(hwndList, sFound, name)) {
      build_index(hwndList, *ix);
      it = ix->names.find(name);
      sFound = it == ix->names.end() ? SHORT(LIT_NONE) : it->second.sFirst;
    }
    return sFound;
  } catch (const std::bad_alloc&) {
    ix->names.clear();
    ix->fStale = TRUE;
    return LST_FIND(hwndList, LIT_FIRST, (PSZ)pszName);
  }
}
