// Shared data blocks: named blocks in the desktop's arena, one per desktop,
// made by the first process that asks and kept until the desktop ends.

#include <cstring>

#include "desktop.h"
#include "pl_sys.h"

using namespace pl::sys;

namespace {
constexpr uint32_t kBlockAlign = 16;
}

PL_EXTERN_C_BEGIN

PLAPI USHORT DosGetSharedData(PCSZ name, ULONG cb, const void* init, PVOID* data) {
  if (!data) return ERROR_INVALID_PARAMETER;
  *data = nullptr;
  size_t len = name ? std::strlen(name) : 0;
  if (len == 0 || len > size_t(kBlockNameMax)) return ERROR_INVALID_NAME;
  if (cb == 0 || cb > kArenaSize) return ERROR_INVALID_PARAMETER;
  Locked d;
  if (!d) return d.error();
  Block* free_entry = nullptr;
  for (Block& b : d->blocks) {
    if (b.size == 0) {
      if (!free_entry) free_entry = &b;
      continue;
    }
    if (std::strncmp(b.name, name, sizeof b.name) != 0) continue;
    if (b.size != cb) return ERROR_ALREADY_EXISTS;
    // Every process can write the region: an entry that points outside the
    // arena is refused rather than handed out.
    if (b.offset > kArenaSize || b.size > kArenaSize - b.offset) return ERROR_INVALID_DATA;
    *data = d->arena + b.offset;
    return NO_ERROR;
  }
  uint32_t used = d->arena_used;
  if (used > kArenaSize) return ERROR_NOT_ENOUGH_MEMORY;  // scribbled on: the addition below could wrap
  uint32_t offset = (used + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  if (!free_entry || offset > kArenaSize || kArenaSize - offset < cb) return ERROR_NOT_ENOUGH_MEMORY;
  unsigned char* p = d->arena + offset;
  if (init)
    std::memcpy(p, init, cb);
  else
    std::memset(p, 0, cb);
  // Name and place before the size, which marks the entry used.
  std::memcpy(free_entry->name, name, len + 1);
  free_entry->offset = offset;
  free_entry->size = cb;
  d->arena_used = offset + cb;
  *data = p;
  return NO_ERROR;
}

PL_EXTERN_C_END
