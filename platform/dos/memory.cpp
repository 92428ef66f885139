// Segments: DosAllocSeg, DosReallocSeg, DosFreeSeg and the pointer macros.
//
// Every segment reserves the largest size (65,536 bytes) of address space,
// so that DosReallocSeg never moves it. Giveable and gettable segments are
// memfd shared memory, which the desktop can hand to another process as a
// file descriptor (segment_share_fd) and the other side maps again
// (segment_import); the rest are private anonymous memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dos_internal.h"
#include "handles.h"

namespace pl::dos {
namespace {

constexpr size_t kMaxSegment = 65536;
constexpr USHORT kAllocFlags = SEG_GIVEABLE | SEG_GETTABLE | SEG_DISCARDABLE;
constexpr USHORT kSharedFlags = SEG_GIVEABLE | SEG_GETTABLE;

struct Segment {
  char* base = nullptr;
  size_t mapped = 0;  // bytes of address space behind base
  size_t size = 0;    // usable bytes
  int fd = -1;        // shared memory, -1 for private segments
  USHORT flags = 0;
  ~Segment() {
    if (base) munmap(base, mapped);
    if (fd >= 0) close(fd);
  }
};

HandleTable<Segment>& segments() {
  // Selector 0xFFFF is never handed out: MAKEP(0xFFFF, id) stands for a
  // resource id. Never destroyed, like the memory it names.
  static auto* table = new HandleTable<Segment>(1);
  return *table;
}

size_t segment_size(USHORT size) { return size == 0 ? kMaxSegment : size; }

USHORT add_segment(std::shared_ptr<Segment> seg, SEL* sel) {
  SEL s = segments().add(std::move(seg));
  if (s == 0) return ERROR_NOT_ENOUGH_MEMORY;
  *sel = s;
  return NO_ERROR;
}

// The segment holding p: its selector and base, or 0.
SEL selector_of(const void* p, uintptr_t* base_out) {
  auto addr = reinterpret_cast<uintptr_t>(p);
  uintptr_t hit = 0;
  SEL s = segments().find([&](const Segment& seg) {
    auto base = reinterpret_cast<uintptr_t>(seg.base);
    if (addr < base || addr >= base + seg.mapped) return false;
    hit = base;
    return true;
  });
  *base_out = hit;
  return s;
}

}  // namespace

int segment_share_fd(SEL sel, size_t* size) {
  auto seg = segments().get(sel);
  if (!seg || seg->fd < 0) return -1;
  if (size) *size = seg->size;
  return fcntl(seg->fd, F_DUPFD_CLOEXEC, 0);
}

USHORT segment_import(int fd, size_t size, USHORT flags, SEL* sel) {
  if (fd < 0 || sel == nullptr || size == 0 || size > kMaxSegment) return ERROR_INVALID_PARAMETER;
  struct stat st;
  if (fstat(fd, &st) != 0) return ERROR_INVALID_HANDLE;
  if (static_cast<size_t>(st.st_size) < size) return ERROR_INVALID_PARAMETER;
  auto seg = std::make_shared<Segment>();
  seg->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (seg->fd < 0) return ERROR_TOO_MANY_OPEN_FILES;
  // Never map past the end of the memory object: touching that would fault.
  seg->mapped = std::min(kMaxSegment, static_cast<size_t>(st.st_size));
  void* p = mmap(nullptr, seg->mapped, PROT_READ | PROT_WRITE, MAP_SHARED, seg->fd, 0);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  seg->base = static_cast<char*>(p);
  seg->size = size;
  seg->flags = static_cast<USHORT>(flags | SEG_GIVEABLE);
  return add_segment(std::move(seg), sel);
}

void* segment_base(SEL sel, size_t* size) {
  auto seg = segments().get(sel);
  if (!seg) return nullptr;
  if (size) *size = seg->size;
  return seg->base;
}

}  // namespace pl::dos

using pl::dos::segments;

extern "C" {

PLAPI USHORT DosAllocSeg(USHORT usSize, PSEL psel, USHORT fsAlloc) {
  if (psel == nullptr || (fsAlloc & ~pl::dos::kAllocFlags) != 0) return ERROR_INVALID_PARAMETER;
  auto seg = std::make_shared<pl::dos::Segment>();
  seg->size = pl::dos::segment_size(usSize);
  seg->mapped = pl::dos::kMaxSegment;
  seg->flags = fsAlloc;
  void* p;
  if (fsAlloc & pl::dos::kSharedFlags) {
    seg->fd = memfd_create("quintaro-segment", MFD_CLOEXEC);
    if (seg->fd < 0 || ftruncate(seg->fd, static_cast<off_t>(seg->mapped)) != 0)
      return ERROR_NOT_ENOUGH_MEMORY;
    p = mmap(nullptr, seg->mapped, PROT_READ | PROT_WRITE, MAP_SHARED, seg->fd, 0);
  } else {
    p = mmap(nullptr, seg->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  seg->base = static_cast<char*>(p);
  return pl::dos::add_segment(std::move(seg), psel);
}

PLAPI USHORT DosReallocSeg(USHORT usNewSize, SEL sel) {
  auto seg = segments().get(sel);
  if (!seg) return ERROR_INVALID_HANDLE;
  size_t size = pl::dos::segment_size(usNewSize);
  if (size > seg->mapped) return ERROR_NOT_ENOUGH_MEMORY;
  if (size > seg->size) memset(seg->base + seg->size, 0, size - seg->size);
  seg->size = size;
  return NO_ERROR;
}

PLAPI USHORT DosFreeSeg(SEL sel) { return segments().take(sel) ? NO_ERROR : ERROR_INVALID_HANDLE; }

PLAPI PVOID PlMakePointer(SEL sel, USHORT off) {
  if (auto seg = segments().get(sel)) return seg->base + off;
  return reinterpret_cast<PVOID>((static_cast<uintptr_t>(sel) << 16) | off);
}

PLAPI SEL PlSelectorOf(const void* p) {
  uintptr_t base = 0;
  SEL s = pl::dos::selector_of(p, &base);
  if (s != 0) return s;
  auto v = reinterpret_cast<uintptr_t>(p);
  return v <= 0xFFFFFFFFu ? static_cast<SEL>(v >> 16) : 0;
}

PLAPI USHORT PlOffsetOf(const void* p) {
  uintptr_t base = 0;
  auto v = reinterpret_cast<uintptr_t>(p);
  if (pl::dos::selector_of(p, &base) != 0) return static_cast<USHORT>(v - base);
  return static_cast<USHORT>(v & 0xFFFF);
}

}  // extern "C"
