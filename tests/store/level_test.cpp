// Every save keeps the file it replaces: the whole-file writer's backup (a
// second hard link made just before the rename, one backup at a time) and
// the product level's n.PL.bak after each Save.
#include <errno.h>
#include <sys/stat.h>

#include "plfile.h"
#include "store_fixture.h"

namespace storetest {
namespace {

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(WriteWholeKeepingTest, TheOldFileBecomesTheBackupAsALinkAndReplacesTheBackupBefore) {
  DataDir d;
  fs::path f = d / "0.PL", bak = d / "0.PL.bak";
  write_file(f, "one");
  for (const char* next : {"two", "three", "four"}) {
    SCOPED_TRACE(next);
    const std::string before = read_file(f);
    const ino_t old = inode_of(f);
    BOOL fBacked = FALSE;
    ASSERT_TRUE(qroWriteFileWholeKeeping(f.c_str(), next, strlen(next), bak.c_str(), &fBacked));
    EXPECT_TRUE(fBacked);
    EXPECT_EQ(read_file(f), next);
    EXPECT_EQ(read_file(bak), before);
    EXPECT_EQ(inode_of(bak), old);  // the old file itself, not a copy
    EXPECT_NE(inode_of(f), old);
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"0.PL", "0.PL.bak"}));  // no temporary left
  }
}

TEST(WriteWholeKeepingTest, NoOldFileLeavesThePreviousBackupAndAFailedWriteTheOldFile) {
  DataDir d;
  fs::path f = d / "0.PL", bak = d / "0.PL.bak";
  write_file(bak, "an older backup");
  BOOL fBacked = TRUE;
  ASSERT_TRUE(qroWriteFileWholeKeeping(f.c_str(), "new", 3, bak.c_str(), &fBacked));
  EXPECT_FALSE(fBacked);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_file(bak), "an older backup");
  EXPECT_EQ(read_file(f), "new");
  // A write that fails at any step leaves the old file whole; whatever the
  // backup holds then is the old file too.
  for (int step : {QRO_FAIL_WRITE, QRO_FAIL_FLUSH, QRO_FAIL_RENAME}) {
    SCOPED_TRACE(step);
    write_file(f, "old");
    write_file(bak, "older");
    qroFailNextWrite(step);
    EXPECT_FALSE(qroWriteFileWholeKeeping(f.c_str(), "newer", 5, bak.c_str(), nullptr));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(read_file(f), "old");
    EXPECT_EQ(read_file(bak), step == QRO_FAIL_RENAME ? "old" : "older");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"0.PL", "0.PL.bak"}));
  }
}

class LevelSaveTest : public StoreTest {};

TEST_F(LevelSaveTest, EverySaveLeavesThePreviousDataFileAsItsBackup) {
  write_file(data / "0.PL", "");
  PPLOBJECT p = open_level("0.PL");
  ASSERT_NE(p, nullptr);
  const fs::path file = data / "0.PL", bak = data / "0.PL.bak";
  for (const char* group : {"Smoke", "Printing", "Editing"}) {
    SCOPED_TRACE(group);
    OBJHEADER h = header("GROUP", group);
    USHORT code = 0;
    qroCreateGroup(p, &h, &code);
    ASSERT_EQ(code, OBJ_OK);
    const std::string before = read_file(file);
    const ino_t old = inode_of(file);
    ASSERT_TRUE(qroSavePL(p));
    EXPECT_EQ(read_file(bak), before);
    EXPECT_EQ(inode_of(bak), old);
    EXPECT_NE(read_file(file).find(group), std::string::npos);
    EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"0.PL", "0.PL.bak"}));
  }
  // The backup undoes a bad save by hand: it reads back as the level before.
  PLDATA back;
  std::string why;
  ASSERT_EQ(qroReadPlData(bak.c_str(), &back, &why), QRO_FILE_OK) << why;
  ASSERT_EQ(back.groups.size(), 2u);
  EXPECT_STREQ(back.groups[1].rec.hdr.szName, "Printing");
}

}  // namespace
}  // namespace storetest
