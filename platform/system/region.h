// The layout of a desktop's shared memory.
//
// One region per desktop (see names.h for where it lives), mapped by every
// process of the desktop at its own address: nothing in it is a pointer,
// only indexes and offsets. Everything but the futex words of semaphores is
// read and written under `lock`, a robust process-shared mutex; a process
// that dies holding it hands it to the next locker with EOWNERDEAD, which
// first removes the entries of every dead process.
//
// Writes that a dying process may leave half done are ordered so that the
// half-done state is harmless: an entry's payload is written before the
// field that marks it used, and cleared after it.
#ifndef PL_SYSTEM_REGION_H
#define PL_SYSTEM_REGION_H

#include <pthread.h>

#include <cstdint>

namespace pl::sys {

// Sizes of the desktop's tables. Changing any of them changes the layout:
// bump kLayoutVersion (names.h) with it.
constexpr int kMaxProcs = 254;     // desktop slots 1..254 (the top byte of an HWND)
constexpr int kMaxWindows = 1024;  // top-level windows of all processes
constexpr int kMaxAtoms = 1024;    // system atoms 0xC000..0xC3FF
constexpr int kAtomTextMax = 255;
constexpr int kMaxSems = 128;  // system semaphores
constexpr int kSemNameMax = 127;
constexpr int kMaxBlocks = 64;  // shared data blocks
constexpr int kBlockNameMax = 63;
constexpr uint32_t kArenaSize = 1u << 20;  // room for all shared data blocks
constexpr int kWinClassMax = 64;
constexpr int kWinTextMax = 80;
constexpr int kSockDirMax = 108;

constexpr uint64_t kRegionMagic = 0x314B534544524551ull;  // marks a region that is made
constexpr uint16_t kFirstAtom = 0xC000;

struct Proc {
  uint32_t pid;    // 0: slot free
  uint32_t flags;  // kProcListening
  uint64_t start;  // start time of the process (see proc.h)
};
constexpr uint32_t kProcListening = 1;  // has a socket for posts and sends

struct Window {
  uint32_t hwnd;  // 0: entry free
  uint8_t slot;   // owning process
  uint8_t visible;
  uint16_t id;
  uint64_t z;  // larger is nearer the front
  char cls[kWinClassMax];
  char text[kWinTextMax + 1];
};

struct Atom {
  uint32_t count;  // uses; 0: entry free
  uint32_t hash;
  uint16_t len;
  char text[kAtomTextMax + 1];
};

struct Sem {
  uint32_t seq;    // futex word of waiters: bumped by every clear
  uint32_t state;  // 1 set, 0 clear
  uint32_t died;   // bumped when the exclusive owner ended while it was set
  uint32_t used;   // 0: entry free
  uint32_t gen;    // bumped when the entry is freed: stale handles fail
  uint8_t exclusive;
  uint8_t owner;                  // slot of the exclusive owner, 0 when none
  uint16_t opens[kMaxProcs + 1];  // handles each process holds
  char name[kSemNameMax + 1];
};

struct Block {
  uint32_t size;    // 0: entry free
  uint32_t offset;  // into the arena
  char name[kBlockNameMax + 1];
};

struct Region {
  uint64_t magic;  // written last when the region is made
  uint32_t size;   // sizeof(Region)
  uint32_t next_slot;
  pthread_mutex_t lock;
  uint64_t z_clock;
  uint32_t arena_used;
  char sockdir[kSockDirMax];  // socket directory, set by the first listener
  Proc procs[kMaxProcs + 1];  // indexed by slot; [0] unused
  Window windows[kMaxWindows];
  Atom atoms[kMaxAtoms];
  Sem sems[kMaxSems];
  Block blocks[kMaxBlocks];
  alignas(64) unsigned char arena[kArenaSize];
};

}  // namespace pl::sys

#endif
