// Segments: sizes, the pointer macros, giveable segments seen by another
// process, resizing and bad selectors.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "dos/dos_internal.h"
#include "platform.h"

namespace {

TEST(DosSeg, SizeZeroIsWholeSegmentAndMacrosRoundTrip) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(0, &sel, SEG_NONSHARED), NO_ERROR);
  EXPECT_NE(sel, 0);
  size_t size = 0;
  auto* base = static_cast<unsigned char*>(pl::dos::segment_base(sel, &size));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(size, 65536u);
  EXPECT_EQ(base[0], 0) << "new segments are zero";
  auto* last = static_cast<unsigned char*>(MAKEP(sel, 0xFFFF));
  EXPECT_EQ(last, base + 0xFFFF);
  *last = 0x5A;
  EXPECT_EQ(SELECTOROF(last), sel);
  EXPECT_EQ(OFFSETOF(last), 0xFFFF);
  EXPECT_EQ(SELECTOROF(base + 100), sel);
  EXPECT_EQ(OFFSETOF(base + 100), 100);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
}

TEST(DosSeg, ResourceIdFormComesApartAgain) {
  PVOID p = MAKEP(0xFFFF, 501);
  EXPECT_EQ(SELECTOROF(p), 0xFFFF);
  EXPECT_EQ(OFFSETOF(p), 501);
}

TEST(DosSeg, GiveableSegmentIsSharedWithAnotherProcess) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(0, &sel, SEG_GIVEABLE), NO_ERROR);
  size_t size = 0;
  int fd = pl::dos::segment_share_fd(sel, &size);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(size, 65536u);
  strcpy(static_cast<char*>(MAKEP(sel, 0)), "Login\nSave\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The other process maps what it was handed and answers in place.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED || strcmp(static_cast<char*>(p), "Login\nSave\n") != 0) _exit(1);
    strcpy(static_cast<char*>(p) + 100, "seen");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_STREQ(static_cast<char*>(MAKEP(sel, 100)), "seen");

  SEL imported = 0;
  ASSERT_EQ(pl::dos::segment_import(fd, size, SEG_GIVEABLE, &imported), NO_ERROR);
  EXPECT_NE(imported, sel);
  EXPECT_STREQ(static_cast<char*>(MAKEP(imported, 0)), "Login\nSave\n");
  close(fd);
  EXPECT_EQ(DosFreeSeg(imported), NO_ERROR);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
}

TEST(DosSeg, PrivateSegmentsAreNotShareable) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(16, &sel, SEG_NONSHARED), NO_ERROR);
  EXPECT_EQ(pl::dos::segment_share_fd(sel, nullptr), -1);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
}

TEST(DosSeg, ReallocKeepsAddressAndZeroesRegrownBytes) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(100, &sel, SEG_NONSHARED), NO_ERROR);
  auto* p = static_cast<unsigned char*>(MAKEP(sel, 0));
  memset(p, 0xEE, 100);
  ASSERT_EQ(DosReallocSeg(10, sel), NO_ERROR);
  ASSERT_EQ(DosReallocSeg(0, sel), NO_ERROR);
  size_t size = 0;
  EXPECT_EQ(pl::dos::segment_base(sel, &size), p);
  EXPECT_EQ(size, 65536u);
  EXPECT_EQ(p[9], 0xEE);
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[99], 0);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
}

TEST(DosSeg, BadInput) {
  SEL sel = 0;
  EXPECT_EQ(DosAllocSeg(10, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocSeg(10, &sel, 0x80), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(DosAllocSeg(10, &sel, 0), NO_ERROR);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
  for (SEL bad : {sel, SEL(0), SEL(0xFFFF), SEL(0x7777)}) {
    EXPECT_EQ(DosFreeSeg(bad), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosReallocSeg(10, bad), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(pl::dos::segment_share_fd(bad, nullptr), -1) << bad;
  }
  EXPECT_EQ(pl::dos::segment_import(-1, 10, 0, &sel), ERROR_INVALID_PARAMETER);
}

}  // namespace
